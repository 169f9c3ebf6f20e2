# The final whistle: a referee's pea whistle, long blast.
. "$(dirname "$0")/lib.sh"
a=$(tmp); b=$(tmp)
sox -n -r $RATE -c 1 -b 16 "$a" synth 1.3 sine 2600 tremolo 28 70 fade q 0.03 1.3 0.2
sox -n -r $RATE -c 1 -b 16 "$b" synth 1.3 pinknoise bandpass 2600 300 fade q 0.03 1.3 0.2 gain -14
finish "$1" "$a" "$b"
