# Applause: a crowd of 24 people clapping, each on a beat of their own. A clap is a burst of
# noise a few hundredths of a second long with a sharp start; each clapper has their own
# hands (the burst's colour and loudness) and pace (3 to 4.5 claps a second, every gap a
# little different), starts a moment after the others and claps on independently. Their
# claps layered, over a soft murmur, swell in and die away.
. "$(dirname "$0")/lib.sh"
CLAP=660        # samples a clap lasts (30 ms)
LENGTH=2.5
noise=$(tmp)
sox -n -r $RATE -c 1 -b 16 "$noise" synth 3 whitenoise
plan=$(tmp)
# One line a clapper: where its noise starts, its colour (centre and width in Hz), its gain
# (dB) and its claps, as gaps of silence before each (seconds).
awk -v total=$LENGTH -v clap=$CLAP -v rate=$RATE 'BEGIN {
  srand(11)
  for (c = 0; c < 24; c++) {
    centre = 700 + rand() * 1900
    width = centre * (0.6 + rand() * 0.6)
    gain = -(rand() * 9)
    pace = 1 / (3 + rand() * 1.5)
    t = rand() * 0.3
    gaps = sprintf("%.4f", t)
    t += clap / rate
    while (1) {
      gap = pace * (0.75 + rand() * 0.5) - clap / rate
      if (t + gap + clap / rate > total) break
      gaps = gaps " " sprintf("%.4f", gap)
      t += gap + clap / rate
    }
    printf "%.3f %d %d %.1f %s\n", c * 0.1, centre, width, gain, gaps
  }
}' > "$plan"
parts=""
while read -r start centre width gain gaps; do
  clap=$(tmp); clapper=$(tmp)
  sox "$noise" "$clap" trim "$start" "${CLAP}s" bandpass "$centre" "${width}h" fade h 0.0005 "${CLAP}s" 0.026 gain "$gain"
  # The clap repeated once per gap, each gap padded in before its clap.
  n=0; pads=""
  for g in $gaps; do pads="$pads $g@$((n * CLAP))s"; n=$((n + 1)); done
  # shellcheck disable=SC2086
  sox "$clap" "$clapper" repeat $((n - 1)) pad $pads
  parts="$parts $clapper"
done < "$plan"
crowd=$(tmp)
sox -n -r $RATE -c 1 -b 16 "$crowd" synth $LENGTH pinknoise bandpass 1200 1500h gain -26
all=$(tmp)
# shellcheck disable=SC2086
mix "$all" $parts "$crowd"
shaped=$(tmp)
sox "$all" "$shaped" trim 0 $LENGTH fade q 0.12 $LENGTH 0.8
finish "$1" "$shaped"
