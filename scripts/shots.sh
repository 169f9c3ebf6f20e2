#!/usr/bin/env bash
# Pictures of every screen of one whole visit, per language, taken by the game itself
# (headless, synthetic camera, its own embedded hub on a free loopback port):
#
#   scripts/shots.sh                # English, Arabic and French
#   scripts/shots.sh ar             # only Arabic
#   scripts/shots.sh --partner en   # also a partner game: two game processes on one hub
#
# The pictures land in out/shots/LANG/NN-Screen.png, with the runs' logs in
# out/shots/LANG/*.log; the hub console's views in out/shots/console/VIEW-SIZE.png. `make shots` builds first and then calls this script; the script
# builds nothing itself. BUILD names another build folder (default: build).
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
GAME="$BUILD/bin/brightfield"
SHOTS=scripts/shots

if [[ ! -x "$GAME" ]]; then
  echo "shots: $GAME is missing; run 'make shots' (it builds first)" >&2
  exit 1
fi

# language code -> the English name on its button of the language screen
declare -A NAMES=([en]=English [ar]=Arabic [fr]=French)
PARTNER=0
LANGS=()
for arg in "$@"; do
  case "$arg" in
    --partner) PARTNER=1 ;;
    *) LANGS+=("$arg") ;;
  esac
done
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

# settings PORT EMBEDDED: a settings file for the game server (and hub) on that port.
settings() {
  cat <<EOF
[game_server]
protocol = "http"
host = "127.0.0.1"
port = $1
server_key = "defaultkey"
[image_host]
base_url = "http://127.0.0.1:$1"
client_id = ""
[analytics]
url = "http://127.0.0.1:$1/analytics"
[hub]
embedded = $2
listen = "127.0.0.1:$1"
EOF
}

# script NAME OUT FILE...: the driver script made of FILEs for a language and a folder.
script() {
  local name=$1 out=$2
  shift 2
  cat "$@" | sed -e "s|@LANGUAGE@|$name|g" -e "s|@OUT@|$out|g"
}

# game DIR LOG ID: plays DIR/visit.txt with DIR/settings.toml and DIR/data.
# game DIR LOG CODE [OPTIONS...]: one headless run of DIR/visit.txt.
game() {
  local dir=$1 log=$2 code=$3
  shift 3
  "$GAME" --headless --camera synthetic --device-id "shots-tablet-$code" \
    --settings "$dir/settings.toml" --data-dir "$dir/data" --script "$dir/visit.txt" \
    --log "$log" "$@" >/dev/null 2>&1
}

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

failed=()
fail() {
  echo "shots: $1: the run stopped early:" >&2
  grep -h "Script failed" "$2" >&2 || tail -n 5 "$2" >&2 || true
  failed+=("$1")
}

for code in "${LANGS[@]}"; do
  name=${NAMES[$code]:-}
  if [[ -z "$name" ]]; then
    echo "shots: unknown language '$code' (known: ${!NAMES[*]})" >&2
    exit 2
  fi
  out="out/shots/$code"
  mkdir -p "$out"
  rm -f "$out"/*.png "$out"/*.log

  dir="$WORK/$code"
  mkdir -p "$dir/data"
  settings "$(free_port)" true > "$dir/settings.toml"
  script "$name" "$out" "$SHOTS/visit.txt" > "$dir/visit.txt"
  echo "shots: $name -> $out/"
  game "$dir" "$out/visit.log" "$code" || fail "$name" "$out/visit.log"

  if [[ $PARTNER -eq 1 ]]; then
    # The visit's steps up to the story list, without their pictures, then the lobby.
    sed -n '1,/^tap Story0$/p' "$SHOTS/visit.txt" | grep -v '^shot ' > "$WORK/head.txt"
    port=$(free_port)
    for role in host guest; do
      mkdir -p "$dir/$role/data"
      [[ $role == host ]] && embedded=true || embedded=false
      settings "$port" "$embedded" > "$dir/$role/settings.toml"
      script "$name" "$out" "$WORK/head.txt" "$SHOTS/partner_$role.txt" > "$dir/$role/visit.txt"
    done
    # Two tablets playing each other: both on the wall clock, so each one's waits measure
    # the other's progress.
    game "$dir/host" "$out/partner-host.log" "$code-host" --clock wall &
    host=$!
    # The guest uses the host's hub: wait until it answers.
    for _ in $(seq 1 100); do
      (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
      sleep 0.2
    done
    game "$dir/guest" "$out/partner-guest.log" "$code-guest" --clock wall &
    guest=$!
    # Each waits for the other without a limit of its own: when one stops, the other gets
    # a minute to finish before it is stopped.
    while kill -0 "$host" 2>/dev/null && kill -0 "$guest" 2>/dev/null; do sleep 0.5; done
    for _ in $(seq 1 120); do
      kill -0 "$host" 2>/dev/null || kill -0 "$guest" 2>/dev/null || break
      sleep 0.5
    done
    kill "$host" "$guest" 2>/dev/null || true
    wait "$host" || fail "$name partner host" "$out/partner-host.log"
    wait "$guest" || fail "$name partner guest" "$out/partner-guest.log"
  fi
  echo "shots: $name: $(ls "$out"/*.png 2>/dev/null | wc -l) pictures"
done

# The hub's operator console after one visit, each view at laptop and phone size, taken in the
# system's Chromium by the console's browser test (its Node packages come from `make deps`).
HUB="$BUILD/bin/brightfield-hub"
if [[ -x "$HUB" && -x /usr/bin/chromium && -d tests/console/node_modules ]]; then
  out=out/shots/console
  mkdir -p "$out"
  rm -f "$out"/*.png
  echo "shots: console -> $out/"
  node tests/console/console-test.js --hub "$HUB" --modules hub/modules --game "$GAME" \
    --script tests/e2e/solo_visit.txt --shots "$out" > "$out/console.log" 2>&1 || fail console "$out/console.log"
else
  echo "shots: console skipped (needs $HUB, chromium and make deps)"
fi

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "shots: failed: ${failed[*]}" >&2
  exit 1
fi
