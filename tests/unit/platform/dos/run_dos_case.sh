#!/usr/bin/env bash
# Runs one case of the DOS build in DOSBox, without a window, and checks
# what it left behind.
#
#   run_dos_case.sh CASE DOS_DIR DOS_TEST_DIR WORK_DIR
#
# DOS_DIR holds DISKMAG.EXE and the bundled issue, DOS_TEST_DIR SEAMCHK.EXE
# and DOSPROBE.EXE. The cases:
#   seam_check               SEAMCHK.EXE passes every check, exit code 0
#   normal_end               Escape now and then: the intro is skipped, the
#                            menu left, no error line, exit code 0
#   missing_article_file     no Data.000: "Runtime error 002 at 0002:0002.", 2
#   unreadable_article_file  Data.000 a folder, which DOS will not open for
#                            reading: "Runtime error 005 at 0002:0002.", 5
#   missing_frame_picture    no Data.004: "Runtime error 002 at 0003:0005.", 2
#   too_little_memory        190 KB free: "Runtime error 203 at 0002:0004.", 203
#   truncated_module         Data.001 ends inside its patterns:
#                            "Runtime error 100 at 0004:0005.", 100
# After each DISKMAG.EXE run the interrupt vectors must be as before it and
# the BIOS clock must tick.
set -euo pipefail
machine_conf=$(cd "$(dirname "$0")/../../../../src/platform/dos" && pwd)/dosbox-machine.conf
case_name=$1
dos_dir=$2
test_dir=$3
work=$4

fail() {
  echo "FAIL $case_name: $*" >&2
  for f in "$work"/c/*.TXT; do
    [ -f "$f" ] && { echo "--- $(basename "$f")"; tr -d '\r' < "$f"; } >&2
  done
  exit 1
}

rm -rf "$work"
mkdir -p "$work/c"
command -v dosbox > /dev/null || fail "dosbox is not installed (scripts/install-deps.sh installs it)"
cp "$dos_dir"/DISKMAG.EXE "$dos_dir"/Data.00[0-4] "$test_dir"/SEAMCHK.EXE "$test_dir"/DOSPROBE.EXE "$work/c/"

# LEVEL.BAT writes the exit code of the program before it to RESULT.TXT:
# "IF ERRORLEVEL n" holds for every exit code of n or more.
{
  echo "@echo off"
  for n in $(seq 255 -1 0); do echo "if errorlevel $n goto e$n"; done
  for n in $(seq 255 -1 0); do printf ':e%s\necho %s> RESULT.TXT\ngoto done\n' "$n" "$n"; done
  echo ":done"
} | sed 's/$/\r/' > "$work/c/LEVEL.BAT"

# The magazine's runs: the machine's state before and after, a key waiting
# so that the intro does not wait for its cues.
magazine_run=$(printf '%s\n' \
  "DOSPROBE STATE > BEFORE.TXT" \
  "DOSPROBE KEY" \
  "DISKMAG > OUT.TXT" \
  "call LEVEL.BAT" \
  "DOSPROBE STATE > AFTER.TXT")

case $case_name in
  seam_check)
    commands=$(printf '%s\n' "SEAMCHK > SEAM.TXT" "call LEVEL.BAT")
    ;;
  normal_end)
    commands=$(printf '%s\n' "DOSPROBE ESCAPES" "$magazine_run")
    expected_report=""
    expected_code=0
    ;;
  missing_article_file)
    rm "$work/c/Data.000"
    commands=$magazine_run
    expected_report="Runtime error 002 at 0002:0002."
    expected_code=2
    ;;
  unreadable_article_file)
    rm "$work/c/Data.000"
    mkdir "$work/c/Data.000"
    commands=$magazine_run
    expected_report="Runtime error 005 at 0002:0002."
    expected_code=5
    ;;
  missing_frame_picture)
    rm "$work/c/Data.004"
    commands=$magazine_run
    expected_report="Runtime error 002 at 0003:0005."
    expected_code=2
    ;;
  too_little_memory)
    # DISKMAG.EXE (69 KB with its stack), the tune's seven patterns (21 KB),
    # ArticlePages and BackBuffer (70 KB) fit; TextBuffer (59 KB) finds 30 KB.
    commands=$(printf '%s\n' "DOSPROBE HOLD 190" "$magazine_run")
    expected_report="Runtime error 203 at 0002:0004."
    expected_code=203
    ;;
  truncated_module)
    # The header (1084 bytes) and part of the first pattern.
    head -c 1500 "$dos_dir/Data.001" > "$work/c/Data.001"
    commands=$magazine_run
    expected_report="Runtime error 100 at 0004:0005."
    expected_code=100
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

cat > "$work/dosbox.conf" <<EOF
[sdl]
output=surface
[dosbox]
captures=$work/captures
[cpu]
cycles=fixed 30000
[mixer]
nosound=true
[autoexec]
mount c "$work/c"
c:
$commands
exit
EOF

# DOSBox ends itself at "exit"; the time-out only catches a hung run.
if ! SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 240 dosbox \
    -conf "$machine_conf" -conf "$work/dosbox.conf" \
    > "$work/dosbox.log" 2>&1; then
  fail "DOSBox did not end by itself (see $work/dosbox.log)"
fi
[ -f "$work/c/RESULT.TXT" ] || fail "no exit code recorded"
code=$(tr -d '\r\n ' < "$work/c/RESULT.TXT")

if [ "$case_name" = seam_check ]; then
  seam=$(tr -d '\r' < "$work/c/SEAM.TXT")
  if grep -q '^FAIL' <<< "$seam"; then fail "a seam check failed"; fi
  grep -qx 'ok chained_bios_clock_goes_on' <<< "$seam" || fail "SEAMCHK.EXE did not run to its end"
  [ "$code" = 0 ] || fail "exit code $code, expected 0"
  echo "$seam"
  exit 0
fi

# The error report is the console's last line and its only one.
report=$(tr -d '\r' < "$work/c/OUT.TXT" | grep "Runtime error" || true)
[ "$report" = "$expected_report" ] || fail "error line '$report', expected '$expected_report'"
if [ -n "$expected_report" ]; then
  last=$(tr -d '\r' < "$work/c/OUT.TXT" | tail -n 1)
  [ "$last" = "$expected_report" ] || fail "last console line '$last'"
fi
[ "$code" = "$expected_code" ] || fail "exit code $code, expected $expected_code"
cmp -s "$work/c/BEFORE.TXT" "$work/c/AFTER.TXT" || fail "interrupt vectors differ after the run"
grep -q "clock ticking" "$work/c/AFTER.TXT" || fail "the BIOS clock stopped"
echo "$case_name: '$report', exit code $code, vectors given back, clock ticking"
