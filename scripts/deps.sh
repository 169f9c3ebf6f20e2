#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when any is missing,
# and the Node packages of the conformance test, the hub console's chart library and the
# console's browser test (which drives the system's Chromium: no browser is downloaded).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libcurl4-openssl-dev nlohmann-json3-dev libpugixml-dev libzxing-dev libfribidi-dev
  libtomlplusplus-dev libboost-dev liblua5.1-0-dev libsqlite3-dev libssl-dev libv4l-dev
  libpng-dev libjpeg-dev libavahi-client-dev avahi-daemon dbus-daemon iproute2 curl
  libgtest-dev libgmock-dev libbenchmark-dev
  librsvg2-bin sox graphviz fonts-noto-core fonts-dejavu-core
  clang libclang-rt-dev clang-format xvfb xauth libx11-dev ca-certificates
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Node.js may come from another packaging that bundles npm: only the commands matter.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

for folder in tests/conformance hub/console/web tests/console; do
  if [ -f "$folder/package.json" ] && [ ! -d "$folder/node_modules" ]; then
    echo "deps: installing the Node packages of $folder"
    # puppeteer-core never downloads a browser; the variable keeps any other package from it.
    (cd "$folder" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
  fi
done
