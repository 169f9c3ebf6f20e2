#!/usr/bin/env bash
# The Debian packages as an operator gets them: made from the build (cpack, into a folder of
# this run), checked for their dependencies, maintainer scripts and files, then both unpacked
# into one temporary root (dpkg-deb -x) where the installed hub serves and the installed game
# plays a headless visit against it, reading only what the packages brought.
#
#   packages_test.sh BUILD_DIR VISIT_SCRIPT
set -u
build=$(cd "$1" && pwd)
visit_script=$2

# shellcheck source=../support/script_test.sh
source "$(dirname "$0")/../support/script_test.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

work=$(mktemp -d)
hub_pid=
cleanup() {
    [ -n "$hub_pid" ] && kill "$hub_pid" 2>/dev/null && wait "$hub_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/packages") >"$work/cpack.log" 2>&1 ||
    fail "cpack did not make the packages"
game_deb=$(ls "$work"/packages/brightfield_*.deb 2>/dev/null | head -n 1)
hub_deb=$(ls "$work"/packages/brightfield-hub_*.deb 2>/dev/null | head -n 1)
[ -n "$game_deb" ] || fail "no brightfield package"
[ -n "$hub_deb" ] || fail "no brightfield-hub package"

# What each package declares.
game_depends=$(dpkg-deb -f "$game_deb" Depends)
for dep in fonts-noto-core fonts-dejavu-core libsdl2 libavahi-client; do
    [[ "$game_depends" == *"$dep"* ]] || fail "brightfield does not depend on $dep: $game_depends"
done
hub_depends=$(dpkg-deb -f "$hub_deb" Depends)
for dep in adduser libsqlite3 libavahi-client; do
    [[ "$hub_depends" == *"$dep"* ]] || fail "brightfield-hub does not depend on $dep: $hub_depends"
done
mkdir -p "$work/control"
dpkg-deb -e "$hub_deb" "$work/control"
for f in postinst prerm postrm conffiles; do [ -f "$work/control/$f" ] || fail "brightfield-hub has no $f"; done
grep -q "adduser --system" "$work/control/postinst" || fail "the hub's postinst adds no system user"
grep -qx "/etc/brightfield/hub.toml" "$work/control/conffiles" || fail "the hub's settings are no conffile"

# Both packages into one root.
root="$work/root"
dpkg-deb -x "$game_deb" "$root" || fail "cannot unpack $game_deb"
dpkg-deb -x "$hub_deb" "$root" || fail "cannot unpack $hub_deb"
for f in usr/bin/brightfield usr/bin/brightfield-hub usr/share/applications/brightfield.desktop \
    etc/xdg/autostart/brightfield-kiosk.desktop usr/share/brightfield/content/catalogue.json \
    usr/share/brightfield/modules/hub_inbox.lua usr/share/brightfield-hub/modules/hub_inbox.lua \
    lib/systemd/system/brightfield-hub.service etc/brightfield/hub.toml; do
    [ -e "$root/$f" ] || fail "the packages do not install /$f"
done
grep -q "^Exec=brightfield --kiosk" "$root/etc/xdg/autostart/brightfield-kiosk.desktop" ||
    fail "the autostart entry does not start the kiosk"
unit="$root/lib/systemd/system/brightfield-hub.service"
grep -q "^User=brightfield-hub" "$unit" || fail "the unit does not run the hub as its own user"
grep -q -- "--data /var/lib/brightfield-hub" "$unit" || fail "the unit keeps the hub's data elsewhere"
ls "$root"/usr/share/brightfield/content/art/*.png >/dev/null 2>&1 || fail "no pictures in the content"
ls "$root"/usr/share/brightfield/content/sounds/*.wav >/dev/null 2>&1 || fail "no sounds in the content"

# The installed hub, from the unpacked root, on a free loopback port.
"$root/usr/bin/brightfield-hub" --listen 127.0.0.1:0 --data "$work/hub-data" >"$work/hub.log" 2>&1 &
hub_pid=$!
port=
for ((i = 0; i < 100; i++)); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/hub.log")
    [ -n "$port" ] && break
    kill -0 "$hub_pid" 2>/dev/null || fail "the installed hub stopped"
    sleep 0.1
done
[ -n "$port" ] || fail "the installed hub did not start"
cp "$visit_script" "$work/visit.txt"

cat >"$work/settings.toml" <<CONF
[game_server]
host = "127.0.0.1"
port = $port
[image_host]
base_url = "http://127.0.0.1:$port"
[analytics]
url = "http://127.0.0.1:$port/analytics"
[hub]
embedded = false
CONF
(cd "$work" && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 200 "$root/usr/bin/brightfield" --headless \
    --settings "$work/settings.toml" --data-dir "$work/game" --device-id packaged-game \
    --camera synthetic --script "$work/visit.txt" --log "$work/game.log" --seconds 240) \
    >"$work/game-out.log" 2>&1
code=$?
[ $code -eq 0 ] || fail "the installed game's visit ended with $code"
grep -q "Register Request Succeed" "$work/game.log" || fail "the installed game did not register"
grep -qF "$(dirname "$build")" "$work/game.log" && fail "the installed game names the build or source tree"
curl -fsS --max-time 5 "http://127.0.0.1:$port/healthcheck" >/dev/null || fail "the installed hub is not healthy"
echo "packages $(basename "$game_deb") and $(basename "$hub_deb"): unpacked, served and played a visit"
