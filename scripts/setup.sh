#!/usr/bin/env bash
# Installs what Orvelo's build, tests and demo need on a Debian 12 machine, only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libturbojpeg0-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core
  libsdl2-dev nlohmann-json3-dev
  xvfb xauth imagemagick
)
# The machine may carry its own Node.js; Debian's npm is wanted only where there is none.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The offline base map: Natural Earth land and borders, as TopoJSON.
here=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$here/third_party/node_modules/world-atlas/countries-50m.json" ]; then
  mkdir -p "$here/third_party"
  (cd "$here/third_party" && npm install --no-audit --no-fund --silent world-atlas@2.0.2 >/dev/null) \
    || echo "setup: world-atlas not installed; the map draws plain ocean"
fi
