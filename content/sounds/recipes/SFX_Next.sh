# Going on: a quick rising blip.
. "$(dirname "$0")/lib.sh"
f=$(tmp)
sox -n -r $RATE -c 1 -b 16 "$f" synth 0.12 sine 660-1320 fade q 0.005 0.12 0.05
finish "$1" "$f"
