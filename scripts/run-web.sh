#!/usr/bin/env bash
# Builds the magazine's web page into build/web/ (or the build folder given
# as $1) and serves it on this machine: open the address it prints.
#   scripts/run-web.sh [BUILD_DIR] [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
port=${2:-8080}
if ! command -v emcc > /dev/null; then
  echo "run-web: emscripten is missing; scripts/install-deps.sh installs it" >&2
  exit 1
fi
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
fi
cmake --build "$dir" -j2 --target web
echo "The magazine: http://127.0.0.1:$port/  (another issue: http://127.0.0.1:$port/?issue=FOLDER/ under $dir/web)"
# With the headers that keep the page out of other sites' frames.
exec /usr/bin/python3 scripts/serve-web.py "$dir/web" "$port"
