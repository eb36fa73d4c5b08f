#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine and runs the magazine on the
# bundled issue in a window. Arguments are passed to diskmag.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
exec build/diskmag "$@"
