# Answers appear: a two-note chime.
. "$(dirname "$0")/lib.sh"
c=$(line sine 0.16 -4 E5 B5)
finish "$1" "$c"
