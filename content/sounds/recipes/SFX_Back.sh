# Going back: a quick falling blip.
. "$(dirname "$0")/lib.sh"
f=$(tmp)
sox -n -r $RATE -c 1 -b 16 "$f" synth 0.14 sine 990-440 fade q 0.005 0.14 0.06
finish "$1" "$f"
