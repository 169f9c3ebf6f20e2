# The final whistle: a referee's pea whistle, one long blast. A tone near 3 kHz that the pea
# trills: the pitch swings up and down 20 to 40 times a second, every swing a different size
# and length (12 to 25 ms), never in step; the whistle's resonance turns the swings into a
# flutter of loudness as well. A breath of noise around it, a quick attack and a short decay.
. "$(dirname "$0")/lib.sh"
a=$(tmp); b=$(tmp)
# bend START,CENTS,LENGTH...: each bend starts where the previous one ended.
bends=$(awk 'BEGIN {
  srand(7); t = 0; at = 0; side = 1
  while (t < 1.26) {
    len = 0.0125 * (1 + int(rand() * 2))
    side = -side
    to = side * (60 + rand() * 220)
    printf " 0,%d,%.4f", to - at, len
    at = to; t += len
  }
}')
# shellcheck disable=SC2086
sox -n -r $RATE -c 1 -b 16 "$a" synth 1.3 sine 3000 gain -6 bend -f 80 -o 16 $bends \
  bandpass 3050 900h fade q 0.015 1.3 0.18
sox -n -r $RATE -c 1 -b 16 "$b" synth 1.3 pinknoise bandpass 3000 600h fade q 0.015 1.3 0.18 gain -16
finish "$1" "$a" "$b"
