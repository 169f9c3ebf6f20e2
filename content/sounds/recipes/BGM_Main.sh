# Menu music: a bright, bouncy loop in C major (C G Am F), 12 seconds.
. "$(dirname "$0")/lib.sh"
mel=$(line pluck 0.25 -6 \
  E4 G4 C5 G4 E4 G4 C5 D5  D4 G4 B4 G4 D4 G4 B4 D5 \
  E4 A4 C5 A4 E4 A4 C5 E5  F4 A4 C5 A4 F4 A4 C5 A4 \
  E5 D5 C5 G4 E5 D5 C5 G4  F5 E5 D5 C5 B4 G4 C5 -)
bass=$(line sine 1.0 -4 C3 G2 A2 F2 C3 G2 A2 F2 C3 G2 F2 C3)
hat=$(line pluck 0.5 -22 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7 C7)
finish_loop "$1" "$mel" "$bass" "$hat"
