# Applause: quick claps over a soft crowd.
. "$(dirname "$0")/lib.sh"
a=$(tmp); b=$(tmp)
sox -n -r $RATE -c 1 -b 16 "$a" synth 2.5 whitenoise gain -8 highpass 1200 tremolo 13 95 fade q 0.2 2.5 0.8
sox -n -r $RATE -c 1 -b 16 "$b" synth 2.5 pinknoise bandpass 1500 900 tremolo 9 80 fade q 0.3 2.5 0.8 gain -6
finish "$1" "$a" "$b"
