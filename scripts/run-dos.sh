#!/usr/bin/env bash
# Runs DISKMAG.EXE, the magazine built for real DOS, in a DOSBox window with
# a Gravis UltraSound at 240h (IRQ 5, DMA 3, 44.1 kHz) on a 386-class
# processor.
#
#   scripts/run-dos.sh [ISSUE_DIR]
#
# Without ISSUE_DIR it shows the bundled issue (build/dos/). With it, the
# five data files Data.000 .. Data.004 of ISSUE_DIR are shown instead.
# Installs DOSBox if it is missing and builds the magazine if needed.
# DOSBox's screenshots (Ctrl+F5) and sound recordings (Ctrl+F6) go to
# build/dos-run/captures/. DOSBOX_CYCLES sets another fixed cycle count.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if ! command -v dosbox > /dev/null; then
  echo "Installing dosbox"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq dosbox
fi

if [ -f build/CMakeCache.txt ]; then
  cmake --build build -j2 --target diskmag_dos
else
  scripts/build.sh build
fi

issue=${1:-$root/build/dos}
for n in 000 001 002 003 004; do
  if [ ! -f "$issue/Data.$n" ]; then
    echo "run-dos.sh: $issue has no Data.$n" >&2
    exit 1
  fi
done

# DOSBox sees a folder of its own: the executable and the issue's files.
run=$root/build/dos-run
rm -rf "$run/c"
mkdir -p "$run/c" "$run/captures"
cp build/dos/DISKMAG.EXE "$run/c/"
for n in 000 001 002 003 004; do
  cp "$issue/Data.$n" "$run/c/Data.$n"
done

# 7800 fixed cycles run about as fast as a 386DX at 33 MHz.
cycles=${DOSBOX_CYCLES:-7800}
cat > "$run/dosbox.conf" <<EOF
[sdl]
output=surface
autolock=true

[dosbox]
captures=$run/captures

[render]
aspect=true

[cpu]
cycles=fixed $cycles

[autoexec]
mount c "$run/c"
c:
DISKMAG.EXE
EOF

exec dosbox -conf src/platform/dos/dosbox-machine.conf -conf "$run/dosbox.conf"
