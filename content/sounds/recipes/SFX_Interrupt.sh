# The consequences begin: a low, falling warning hit.
. "$(dirname "$0")/lib.sh"
a=$(tmp); b=$(tmp)
sox -n -r $RATE -c 1 -b 16 "$a" synth 0.9 sawtooth 220-55 lowpass 900 fade q 0.01 0.9 0.4
sox -n -r $RATE -c 1 -b 16 "$b" synth 0.9 sine 110-40 fade q 0.01 0.9 0.5
finish "$1" "$a" "$b"
