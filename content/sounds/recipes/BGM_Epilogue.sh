# Ending music: slow and calm, A minor to C major, 10 seconds.
. "$(dirname "$0")/lib.sh"
mel=$(line sine 0.625 -10 A4 C5 E5 C5 G4 B4 D5 B4 F4 A4 C5 A4 E4 G4 C5 -)
pad=$(line triangle 2.5 -16 A3 G3 F3 C4)
finish_loop "$1" "$mel" "$pad"
