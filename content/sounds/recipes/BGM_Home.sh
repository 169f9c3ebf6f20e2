# Home music: warm and gentle, F major, 10 seconds.
. "$(dirname "$0")/lib.sh"
mel=$(line pluck 0.4166 -7 F4 A4 C5 A4 Bb4 D5 F5 D5 C5 A4 F4 A4 G4 Bb4 C5 E5 F5 C5 A4 F4 C5 A4 F4 -)
pad=$(line triangle 2.5 -16 F3 Bb3 C4 F3)
bass=$(line sine 1.25 -6 F2 F2 Bb2 Bb2 C3 C3 F2 F2)
finish_loop "$1" "$mel" "$pad" "$bass"
