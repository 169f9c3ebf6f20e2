#!/usr/bin/env bash
# Pictures of every screen of one whole visit, per language, taken by the game itself
# (headless, synthetic camera, its own embedded hub on a free loopback port):
#
#   scripts/shots.sh            # English, Arabic and French
#   scripts/shots.sh ar         # only Arabic
#
# The pictures land in out/shots/LANG/NN-Screen.png, with the run's log in
# out/shots/LANG/log.txt. `make shots` builds first and then calls this script; the script
# builds nothing itself. BUILD names another build folder (default: build).
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
GAME="$BUILD/bin/brightfield"
SCRIPT=scripts/shots/visit.txt

if [[ ! -x "$GAME" ]]; then
  echo "shots: $GAME is missing; run 'make shots' (it builds first)" >&2
  exit 1
fi

# language code -> the English name on its button of the language screen
declare -A NAMES=([en]=English [ar]=Arabic [fr]=French)
LANGS=("$@")
[[ ${#LANGS[@]} -eq 0 ]] && LANGS=(en ar fr)

# A loopback port nothing answers on, so the game starts its own hub there.
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  echo "shots: no free loopback port found" >&2
  return 1
}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failed=()
for code in "${LANGS[@]}"; do
  name=${NAMES[$code]:-}
  if [[ -z "$name" ]]; then
    echo "shots: unknown language '$code' (known: ${!NAMES[*]})" >&2
    exit 2
  fi
  out="out/shots/$code"
  mkdir -p "$out"
  rm -f "$out"/*.png "$out/log.txt"

  port=$(free_port)
  mkdir -p "$WORK/$code/data"
  cat > "$WORK/$code/settings.toml" <<EOF
[game_server]
protocol = "http"
host = "127.0.0.1"
port = $port
server_key = "defaultkey"
[image_host]
base_url = "http://127.0.0.1:$port"
client_id = ""
[analytics]
url = "http://127.0.0.1:$port/analytics"
[hub]
embedded = true
listen = "127.0.0.1:$port"
EOF
  sed -e "s|@LANGUAGE@|$name|g" -e "s|@OUT@|$out|g" "$SCRIPT" > "$WORK/$code/visit.txt"

  echo "shots: $name -> $out/"
  if "$GAME" --headless --camera synthetic --device-id "shots-tablet-$code" \
      --settings "$WORK/$code/settings.toml" --data-dir "$WORK/$code/data" \
      --script "$WORK/$code/visit.txt" --log "$out/log.txt" >/dev/null 2>&1; then
    echo "shots: $name: $(ls "$out"/*.png | wc -l) pictures"
  else
    echo "shots: $name: the visit stopped early:" >&2
    grep -h "Script failed" "$out/log.txt" >&2 || tail -n 5 "$out/log.txt" >&2 || true
    failed+=("$code")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "shots: failed for ${failed[*]}" >&2
  exit 1
fi
