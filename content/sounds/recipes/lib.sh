# Helpers shared by the sound recipes. Every recipe runs as: sh NAME.sh OUTPUT.wav
# Output: mono, 22.05 kHz, 16-bit WAV.
set -eu
RATE=22050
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

# finish OUTPUT FILE...: mix the parts, level them and write the result
finish() {
  out=$1
  shift
  if [ $# -gt 1 ]; then
    sox -m "$@" -r $RATE -c 1 -b 16 "$out" norm -3
  else
    sox "$1" -r $RATE -c 1 -b 16 "$out" norm -3
  fi
}
