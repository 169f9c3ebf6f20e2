# The crowd cheers: a swelling roar.
. "$(dirname "$0")/lib.sh"
a=$(tmp); b=$(tmp)
sox -n -r $RATE -c 1 -b 16 "$a" synth 2.5 pinknoise bandpass 900 700 tremolo 3 30 fade q 0.6 2.5 0.9
sox -n -r $RATE -c 1 -b 16 "$b" synth 2.5 brownnoise bandpass 400 300 fade q 0.8 2.5 1.0 gain -4
finish "$1" "$a" "$b"
