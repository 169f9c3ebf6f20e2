# Helpers shared by the sound recipes. Every recipe runs as: sh NAME.sh OUTPUT.wav
# Output: mono, 22.05 kHz, 16-bit WAV. Effects peak at -3 dBFS; music loops are levelled to
# one loudness (MUSIC_LOUDNESS) and must peak no higher than -6 dBFS: the game's mix leaves
# headroom for exactly that (platform/devices/master_bus.h). Noise is made in sox's
# repeatable mode, so a build makes the same sounds every time.
set -eu
RATE=22050
SOX_OPTS="${SOX_OPTS:-} -R"
export SOX_OPTS
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM

tmp() { mktemp -p "$WORK" --suffix=.wav; }

# note WAVE PITCH SECONDS GAIN: one note (or a rest when PITCH is "-"); prints its file
note() {
  f=$(tmp)
  if [ "$2" = "-" ]; then
    sox -n -r $RATE -c 1 -b 16 "$f" trim 0 "$3"
  else
    sox -n -r $RATE -c 1 -b 16 "$f" synth "$3" "$1" "$2" fade q 0.005 "$3" 0.06 gain "$4"
  fi
  echo "$f"
}

# line WAVE SECONDS GAIN PITCH...: notes of equal length, one after another; prints its file
line() {
  wave=$1 len=$2 g=$3
  shift 3
  files=""
  for p in "$@"; do files="$files $(note "$wave" "$p" "$len" "$g")"; done
  out=$(tmp)
  # shellcheck disable=SC2086
  sox $files "$out"
  echo "$out"
}

# mix OUTPUT FILE...: the parts summed, each scaled by one over their number (so the sum
# cannot clip), as a float WAV
mix() {
  mixed=$1
  shift
  if [ $# -gt 1 ]; then
    sox -m "$@" -r $RATE -c 1 -b 32 -e floating-point "$mixed"
  else
    sox "$1" -r $RATE -c 1 -b 32 -e floating-point "$mixed"
  fi
}

# finish OUTPUT FILE...: an effect: mix the parts, level the peak to -3 dBFS, write the result
finish() {
  out=$1
  shift
  m=$(tmp)
  mix "$m" "$@"
  sox "$m" -r $RATE -c 1 -b 16 "$out" norm -3
}

# The loudness every music loop is levelled to: the RMS level, in dB, of the track through
# the K-weighting filter of loudness meters (a high-pass at 38 Hz and a +4 dB shelf above
# 1.7 kHz), which tells apart how loud tracks of different timbre sound.
MUSIC_LOUDNESS=-20
MUSIC_PEAK_LIMIT=-6

# loudness FILE: that K-weighted RMS level of FILE in dB
loudness() {
  sox "$1" -n highpass 38.135 0.5003q treble 3.9998 1681.97 0.7072q stats 2>&1 |
    awk '/^RMS lev dB/ { print $4 }'
}

# peak FILE: the peak level of FILE in dBFS
peak() {
  sox "$1" -n stats 2>&1 | awk '/^Pk lev dB/ { print $4 }'
}

# finish_loop OUTPUT FILE...: a music loop: mix the parts, level the sum to MUSIC_LOUDNESS and
# write it; fails when the levelled track would peak above MUSIC_PEAK_LIMIT. The parts are
# sequences of whole notes that start and end at silence, so the loop's end meets its start.
finish_loop() {
  out=$1
  shift
  m=$(tmp)
  mix "$m" "$@"
  g=$(awk -v l="$(loudness "$m")" -v t=$MUSIC_LOUDNESS 'BEGIN { printf "%.2f", t - l }')
  sox "$m" -r $RATE -c 1 -b 16 "$out" gain "$g"
  p=$(peak "$out")
  if awk -v p="$p" -v lim=$MUSIC_PEAK_LIMIT 'BEGIN { exit !(p > lim) }'; then
    echo "$(basename "$out"): peaks at $p dBFS at loudness $MUSIC_LOUDNESS, above $MUSIC_PEAK_LIMIT dBFS" >&2
    rm -f "$out"
    exit 1
  fi
}
