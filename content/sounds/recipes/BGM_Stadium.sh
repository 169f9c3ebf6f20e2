# Stadium music: driving and upbeat, D major with a steady beat, 10 seconds. The last bar
# plays to the end, so the beat goes on through the loop.
. "$(dirname "$0")/lib.sh"
mel=$(line pluck 0.3125 -6 \
  D4 F#4 A4 D5 A4 F#4 A4 D5  G4 B4 D5 G5 D5 B4 D5 G5 \
  A4 C#5 E5 A5 E5 C#5 E5 A5  D5 A4 F#4 D4 A4 D5 F#5 A4)
bass=$(line square 0.625 -20 D2 D2 G2 G2 A2 A2 D2 D2 D2 D2 G2 G2 A2 A2 D2 A2)
kick=$(line sine 0.3125 -6 C2 - C2 - C2 - C2 - C2 - C2 - C2 - C2 - C2 - C2 - C2 - C2 - C2 - C2 - C2 -)
finish_loop "$1" "$mel" "$bass" "$kick"
