# Start-up of DISKMAG.EXE, entered by DOS at the MZ header's CS:IP.
#
# DOS has set SS:SP from the header to the data segment and the top of the
# stack (see diskmag.ld), and DS = ES = the PSP. The program's code, compiled
# by gcc -m16, addresses its data through DS, ES and SS alike, so all three
# get the data segment; it also uses 32-bit stack addressing, so ESP's high
# word must be 0.
        .code16
        .section .text.startup_entry, "ax"
        .globl DosStart
DosStart:
        movw    %ss, %ax
        movw    %ds, %bx                # the PSP: our memory block starts there
        movw    %ax, %ds
        movw    %ax, %es
        movl    $StackTop, %esp
        movw    %ax, %cs:DataSegment    # for the interrupt entries
        cld

        # The uninitialised data is not in the file: DOS leaves whatever the
        # memory held.
        movw    $BssStart, %di
        movw    $BssEnd, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb

        # DOS gave the program all free memory; keep only up to the top of
        # the stack, so that the program's own block allocations (int 21h
        # AH=48h) find the rest.
        movw    %ss, %ax
        addw    $StackParagraphs, %ax
        subw    %bx, %ax
        movw    %bx, %es
        movw    %ax, %bx
        movb    $0x4A, %ah
        int     $0x21
        pushw   %ds
        popw    %es

        # DOS must not end the program behind its back, inside a DOS call
        # with the timer interrupt still pointing into it: Ctrl+C and
        # Ctrl+Break are ignored, and a critical error (a disk not ready)
        # fails the call, so that the program reports it and puts the
        # machine back itself. DOS puts back vectors 23h and 24h from the
        # PSP when the program ends.
        pushw   %cs
        popw    %ds
        movw    $IgnoreBreak, %dx
        movw    $0x2523, %ax
        int     $0x21
        movw    $FailCriticalError, %dx
        movw    $0x2524, %ax
        int     $0x21
        pushw   %es
        popw    %ds

#ifdef DISKMAG_STEP_TIMING
        calll   StepTimingStart
#endif
        calll   _Z12MagazineMainv       # MagazineMain()
        pushl   $0                      # returning from it: exit code 0
        calll   _Z16TerminateProgramh   # TerminateProgram(0)

IgnoreBreak:
        iretw

FailCriticalError:
        movb    $3, %al                 # fail the DOS call
        iretw

        .globl DataSegment
DataSegment:
        .word   0
