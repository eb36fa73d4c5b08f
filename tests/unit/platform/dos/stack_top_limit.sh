#!/usr/bin/env bash
# diskmag.ld's limit on the stack top, at its boundary: the start-up code
# loads ESP with the stack top, and the program addresses the stack with
# ESP, so the top must fit in 16 bits. A stack top of FFF0h (the highest
# one, the stack being paragraph aligned) links, with SP = FFF0h in the MZ
# header; a stack top of exactly 10000h must be refused (SP would read 0
# and ESP's high word would be set).
#
#   stack_top_limit.sh GXX LD LINKER_SCRIPT WORK_DIR
set -euo pipefail
gxx=$1
ld=$2
script=$3
work=$4
rm -rf "$work"
mkdir -p "$work"

# One object: the entry point and BSS_BYTES of uninitialised data. The data
# segment then holds 16 bytes of data, the BSS and the 8 KB stack, so the
# stack top is 16 + BSS_BYTES + 8192.
link() {
  local bss=$1 name=$2
  cat > "$work/$name.S" <<ASM
        .code16
        .section .text.startup_entry, "ax"
        .globl DosStart
DosStart:
        ret
        .bss
        .skip $bss
ASM
  "$gxx" -m16 -c "$work/$name.S" -o "$work/$name.o"
  "$ld" -m elf_i386 -T "$script" --orphan-handling=error -o "$work/$name.exe" "$work/$name.o" \
    > "$work/$name.log" 2>&1
}

# The MZ header's SP, at byte 16.
header_sp() { od -An -tu2 -j16 -N2 "$1" | tr -d ' '; }

fail() { echo "FAIL: $*" >&2; exit 1; }

link $((0xFFF0 - 16 - 8192)) highest || fail "a stack top of FFF0h was refused: $(cat "$work/highest.log")"
sp=$(header_sp "$work/highest.exe")
[ "$sp" = $((0xFFF0)) ] || fail "stack top FFF0h: the header's SP is $sp"

if link $((0x10000 - 16 - 8192)) too_high; then
  fail "a stack top of 10000h was accepted (header SP $(header_sp "$work/too_high.exe"))"
fi
grep -q "exceed one 64 KB segment" "$work/too_high.log" ||
  fail "a stack top of 10000h was refused for another reason: $(cat "$work/too_high.log")"
echo "stack top FFF0h links, 10000h is refused"
