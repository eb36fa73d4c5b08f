#!/usr/bin/env bash
# Fetches the real MOD modules the music tests and benchmarks play: Debian's
# game data packages are downloaded (not installed) into the build tree and
# unpacked there, and the modules are collected into the target folder.
# Runs once; later runs find the stamp and return at once.
set -euo pipefail
dest=${1:?usage: fetch-modules.sh DEST}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
[ -e "$dest/.fetched" ] && exit 0

packages=(freedroid-data tecnoballz-data circuslinux-data rockdodger bugsquish open-invaders-data)
# package-relative paths of the modules used, by package
modules=(
  usr/share/games/freedroid/sound/starpaws.mod            # 6 channels
  usr/share/games/freedroid/sound/The_Last_V8.mod
  usr/share/games/freedroid/sound/kollaps-tron.mod
  usr/share/games/freedroid/sound/dreamfish-sanxion.mod
  usr/share/games/tecnoballz/musics/tecnoballz.mod
  usr/share/games/tecnoballz/musics/fridge-in-space_from_reg-zbb.mod
  usr/share/games/circuslinux/data/music/kaupunki.mod
  usr/share/games/circuslinux/data/music/hiscore.mod
  usr/share/rockdodger/magic.mod
  usr/share/rockdodger/getzznew.mod
  usr/share/games/bugsquish/music/corpses.mod
  usr/share/open-invaders/titlesong.mod
)

work="$dest/packages"
mkdir -p "$work/root"
cd "$work"
if ! apt-get download "${packages[@]}" >download.log 2>&1; then
  # The package lists may be missing on a fresh machine.
  apt-get update >>download.log 2>&1 || true
  apt-get download "${packages[@]}" >>download.log 2>&1 || {
    cat download.log >&2
    echo "fetch-modules: cannot download the game data packages" >&2
    exit 1
  }
fi
for deb in *.deb; do dpkg -x "$deb" root; done
for m in "${modules[@]}"; do
  cp "root/$m" "$dest/"
done
rm -rf root ./*.deb
touch "$dest/.fetched"
echo "fetch-modules: ${#modules[@]} modules in $dest"
