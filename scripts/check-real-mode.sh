#!/usr/bin/env bash
# Compiles every source of the program for a 16-bit real-mode target against
# the seam, freestanding: no exceptions, no RTTI, no host headers, nothing
# of a platform's own but the seam.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
count=0
for f in src/shell/*.cpp src/content/*.cpp src/display/*.cpp src/browser/*.cpp src/music/*.cpp; do
  [ -e "$f" ] || continue
  count=$((count + 1))
  if ! g++ -m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -std=c++20 \
        -Wall -Isrc -fsyntax-only "$f"; then
    echo "real-mode compile failed: $f"
    status=1
  fi
done
# The program reaches the machine through the seam (platform/pc.h) only.
if grep -nE '^#include "platform/(dos|host)/' src/shell/* src/content/* src/display/* src/browser/* src/music/*; then
  echo "real-mode compile failed: the lines above include a platform's own header, past the seam"
  status=1
fi
echo "real-mode compile check: $count files"
exit $status
