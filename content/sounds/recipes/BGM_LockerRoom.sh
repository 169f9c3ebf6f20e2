# Locker-room music: quiet and thoughtful, E minor, 10 seconds.
. "$(dirname "$0")/lib.sh"
mel=$(line pluck 0.4166 -8 E4 G4 B4 G4 C5 B4 G4 E4 D4 F#4 A4 F#4 B4 A4 F#4 D4 E4 G4 B4 E5 B4 G4 E4 -)
bass=$(line sine 1.6666 -6 E2 C2 D2 B1 E2 E2)
finish_loop "$1" "$mel" "$bass"
