# A prompt opens: a soft bubble pop.
. "$(dirname "$0")/lib.sh"
a=$(tmp); b=$(tmp)
sox -n -r $RATE -c 1 -b 16 "$a" synth 0.09 sine 300-1200 fade q 0.003 0.09 0.04
sox -n -r $RATE -c 1 -b 16 "$b" synth 0.12 sine 1200 fade q 0.003 0.12 0.1 gain -8
c=$(tmp)
sox "$a" "$b" "$c"
finish "$1" "$c"
