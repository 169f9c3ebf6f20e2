#!/usr/bin/env bash
# A tablet finds the hub on its network: two network namespaces joined by a veth pair, each
# with its own D-Bus system bus and Avahi daemon; the hub program announces itself in one,
# the game (host = "auto", no embedded hub) in the other finds it, logs it and registers, and
# the hub answers a health check at the address found; then, with a second hub announced, the
# game takes the one its settings name, and a game's embedded hub listening on the network. Exits 77 (skipped) saying why when the
# namespaces or the daemons cannot be made here. Every namespace and process goes at the end.
#
#   netns_discovery_test.sh HUB_PROGRAM GAME_PROGRAM
set -u
hub_program=$1
game_program=$2

# shellcheck source=../support/script_test.sh
source "$(dirname "$0")/../support/script_test.sh"

[ "$(id -u)" -eq 0 ] || skip "network namespaces need root"
for tool in ip unshare avahi-daemon dbus-daemon curl; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

tag="bfd$$"
ns_hub="${tag}h"
ns_tablet="${tag}t"
hub_address=10.77.0.1
tablet_address=10.77.0.2
work=$(mktemp -d)
pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    ip netns del "$ns_hub" 2>/dev/null
    ip netns del "$ns_tablet" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

ip netns add "$ns_hub" 2>/dev/null || skip "cannot make a network namespace (ip netns add)"
ip netns add "$ns_tablet" || skip "cannot make a second network namespace"
ip link add "${tag}a" type veth peer name "${tag}b" 2>/dev/null || skip "cannot make a veth pair"
ip link set "${tag}a" netns "$ns_hub"
ip link set "${tag}b" netns "$ns_tablet"
ip -n "$ns_hub" addr add "$hub_address/24" dev "${tag}a"
ip -n "$ns_tablet" addr add "$tablet_address/24" dev "${tag}b"
for ns in "$ns_hub" "$ns_tablet"; do ip -n "$ns" link set lo up; done
ip -n "$ns_hub" link set "${tag}a" up
ip -n "$ns_tablet" link set "${tag}b" up

# start_daemons NAMESPACE INTERFACE HOSTNAME: a private system bus and an Avahi daemon there.
start_daemons() {
    local ns=$1 dev=$2 host=$3 dir="$work/$1"
    mkdir -p "$dir"
    cat >"$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
    cat >"$dir/avahi.conf" <<CONF
[server]
host-name=$host
use-ipv4=yes
use-ipv6=no
allow-interfaces=$dev
enable-dbus=yes
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
    ip netns exec "$ns" dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile \
        >"$work/$ns-bus.log" 2>&1 &
    pids+=($!)
    local i
    for ((i = 0; i < 50; i++)); do [ -S "$dir/bus" ] && break; sleep 0.1; done
    [ -S "$dir/bus" ] || skip "the private D-Bus daemon did not start"
    # The daemon keeps its pid file and socket in /run/avahi-daemon: a private one for each.
    ip netns exec "$ns" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus" unshare -m sh -c \
        "mkdir -p /run/avahi-daemon && mount -t tmpfs tmpfs /run/avahi-daemon && exec avahi-daemon \
         -f '$dir/avahi.conf' --no-drop-root --no-chroot --no-proc-title" >"$work/$ns-avahi.log" 2>&1 &
    pids+=($!)
    waitfor "$work/$ns-avahi.log" "Server startup complete" 10 ||
        skip "the Avahi daemon did not start: $(tail -n 3 "$work/$ns-avahi.log" | tr '\n' ' ')"
}

start_daemons "$ns_hub" "${tag}a" "${tag}-hub"
start_daemons "$ns_tablet" "${tag}b" "${tag}-tablet"

# start_hub NAME PORT: the hub program announcing NAME on every interface of the hub's side.
start_hub() {
    ip netns exec "$ns_hub" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/$ns_hub/bus" \
        "$hub_program" --listen "0.0.0.0:$2" --data "$work/hub-$2" --name "$1" >"$work/hub-$2.log" 2>&1 &
    pids+=($!)
    waitfor "$work/hub-$2.log" "DNS-SD: announcing \"$1\"" 10 || fail "the hub \"$1\" did not announce itself"
}

cat >"$work/visit.txt" <<'CONF'
# Start a visit and register with the game server found.
expect scene Splash
waitfor Play
tap Play
waitfor log Register Request Succeed
waitfor scene Language
CONF

# visit RUN [HUB_NAME]: the tablet (host = "auto", no hub of its own) starts and registers.
visit() {
    {
        printf '[game_server]\nhost = "auto"\nfallback_host = "127.0.0.1"\ndiscovery_seconds = 5\n'
        [ -n "${2:-}" ] && printf 'hub_name = "%s"\n' "$2"
        printf '[hub]\nembedded = false\n'
    } >"$work/$1.toml"
    ip netns exec "$ns_tablet" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/$ns_tablet/bus" \
        SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout 60 "$game_program" --headless --settings "$work/$1.toml" --data-dir "$work/game-$1" \
        --device-id "discovery-$1" --camera synthetic --script "$work/visit.txt" \
        --log "$work/$1.log" --seconds 40 >"$work/$1-out.log" 2>&1
    local code=$?
    [ $code -eq 0 ] || fail "the tablet's visit $1 ended with $code"
}

# healthy PORT: the hub answers its health check from the tablet's side.
healthy() {
    ip netns exec "$ns_tablet" curl -fsS --max-time 5 "http://$hub_address:$1/healthcheck" >/dev/null ||
        fail "the hub on port $1 does not answer its health check from the tablet's network"
}

# One hub on the network: the tablet takes it.
hall="Hall $tag"
start_hub "$hall" 7350
visit only
grep -qF "Game server: found hub \"$hall\" at $hub_address:7350" "$work/only.log" ||
    fail "the tablet did not log the only hub it found"
healthy 7350

# Two: the tablet takes the one its settings name.
gym="Gym $tag"
start_hub "$gym" 7351
visit named "$gym"
grep -qF "Game server: found hub \"$gym\" at $hub_address:7351" "$work/named.log" ||
    fail "the tablet did not take the hub its settings name"
healthy 7351

# A game whose embedded hub listens on the network announces that hub too. In wall-clock time
# (no --headless, the dummy video driver), so it keeps serving while the tablet plays.
lobby="Lobby $tag"
printf '[game_server]\nhost = "127.0.0.1"\nport = 7352\n[hub]\nembedded = true\nlisten = "0.0.0.0:7352"\nname = "%s"\n' \
    "$lobby" >"$work/host.toml"
ip netns exec "$ns_hub" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/$ns_hub/bus" \
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$game_program" --settings "$work/host.toml" \
    --data-dir "$work/game-host" --device-id discovery-host --camera synthetic --log "$work/host.log" \
    --seconds 60 >"$work/host-out.log" 2>&1 &
pids+=($!)
waitfor "$work/host.log" "DNS-SD: announcing \"$lobby\"" 15 || fail "the game's embedded hub did not announce itself"
visit embedded "$lobby"
grep -qF "Game server: found hub \"$lobby\" at $hub_address:7352" "$work/embedded.log" ||
    fail "the tablet did not find the game's embedded hub"
healthy 7352
echo "the tablet found the only hub, the named one of two, and a game's embedded hub, registered with each"
