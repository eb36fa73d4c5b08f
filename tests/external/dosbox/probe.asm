; probe.com: a small DOS program of the DOSBox harness. It proves the harness
; on known output and lends the magazine runs two services. The first letter
; of the command tail picks the job:
;
;   S  the self-test: a text line, then (after a key) mode 0Eh with 400 lines
;      and a known picture, then (after a key) a 441 Hz square wave on the
;      UltraSound at 240h, then (after a key) text mode and exit code 7
;   F  load FONT.BIN (4096 bytes, 256 glyphs of 8x16) as the video ROM's 8x16
;      font and stay resident: int 10h AX=1130h BH=06h then returns it, and
;      text mode is given it after every mode set, so that DOSBox draws with
;      the same glyphs as our emulated PC
;   W  wait for a key, then exit with code 0
;   C  the clock check after another program: exit code 0 when the BIOS tick
;      count (0040:006C) moves within three seconds of retraces, else 1
;   T  the retrace counter's calibration: 70 retraces in text mode, mode 0Eh
;      with 400 lines, 140 retraces later 39 steps, each waits for the next retrace(s) and fills
;      one more byte column (the digit after T: retraces a step, 1 to 9), then
;      70 retraces and the end, still in mode 0Eh (DOS's prompt then writes
;      only the top lines); no keys, so that nothing typed can end it
;   E  stay resident over int 21h and turn the first read (AH=3Fh) from the
;      next file opened whose name ends in ".000" into a critical error as
;      DOS meets one on a drive that is not ready: int 24h with AH=00h (a
;      read, a disk), AL=02h (drive C), DI=0002h (not ready), BP:SI a device
;      header; the answer 3 (fail) fails the read with error 83 (fail on
;      int 24h), as DOS does; other answers pass the read on
;   V  the interrupt vectors: the first run keeps all 256 in VECTORS.BIN
;      (exit code 0); a later run compares them with the file and exits with
;      0 when all are the same, else 1 after naming the first that differs
        org 100h

gus_base        equ 240h
gus_voice       equ gus_base + 102h
gus_register    equ gus_base + 103h
gus_data_low    equ gus_base + 104h
gus_data_high   equ gus_base + 105h
gus_dram        equ gus_base + 107h
wave_length     equ 100             ; samples a period: 44100 / 100 = 441 Hz

start:
        mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        and al, 0DFh                ; upper case
        cmp al, 'S'
        je self_test
        cmp al, 'F'
        je font_resident
        cmp al, 'W'
        je wait_and_leave
        cmp al, 'T'
        je calibrate
        cmp al, 'C'
        je clock_check
        cmp al, 'E'
        je critical_resident
        cmp al, 'V'
        je vector_check
        mov dx, usage
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

wait_and_leave:
        call read_key
        mov ax, 4C00h
        int 21h

read_key:
        xor ah, ah
        int 16h
        ret

wait_retrace:
        mov dx, 3DAh
.in:    in al, dx
        test al, 8
        jz .in
.out:   in al, dx
        test al, 8
        jnz .out
        ret

; Mode 0Eh with CRTC register 9 = 0: 640x400, 80 bytes a line.
set_magazine_mode:
        mov ax, 000Eh
        int 10h
        mov dx, 3D4h
        mov ax, 0009h
        out dx, ax
        ret

set_map_mask:                       ; al = planes
        mov ah, al
        mov al, 2
        mov dx, 3C4h
        out dx, ax
        ret

; ---------------------------------------------------------------- self-test
self_test:
        mov dx, hello
        mov ah, 09h
        int 21h
        call read_key

        call set_magazine_mode
        ; DAC 1 = (63, 0, 0), DAC 2 = (0, 42, 21), DAC 3 = (10, 20, 30)
        mov dx, 3C8h
        mov al, 1
        out dx, al
        inc dx
        mov si, dac_values
        mov cx, 9
.dac:   lodsb
        out dx, al
        loop .dac
        push word 0A000h
        pop es
        ; plane 0: lines 0-199 filled; plane 1: lines 100-399, left half of
        ; each byte. Lines 100-199 thus show colour 3 and the halves colour 2.
        mov al, 1
        call set_map_mask
        xor di, di
        mov cx, 16000
        mov al, 0FFh
        rep stosb
        mov al, 2
        call set_map_mask
        mov di, 8000
        mov cx, 24000
        mov al, 0F0h
        rep stosb
        call read_key

        call gus_tone
        call read_key
        call gus_silence

        mov ax, 0003h
        int 10h
        mov ax, 4C07h
        int 21h

gus_write8:                         ; bl = register, al = value
        push ax
        mov dx, gus_register
        mov al, bl
        out dx, al
        pop ax
        mov dx, gus_data_high
        out dx, al
        ret

gus_write16:                        ; bl = register, ax = value
        push ax
        mov dx, gus_register
        mov al, bl
        out dx, al
        pop ax
        mov dx, gus_data_low
        out dx, ax
        ret

gus_delay:
        mov dx, gus_base + 100h
        mov cx, 7
.d:     in al, dx
        loop .d
        ret

gus_tone:
        mov bl, 4Ch                 ; reset, then run
        xor al, al
        call gus_write8
        call gus_delay
        mov al, 1
        call gus_write8
        call gus_delay
        mov bl, 0Eh                 ; 14 active voices: 44.1 kHz
        mov al, 0CDh
        call gus_write8
        ; one period of a square wave at card address 0
        xor cx, cx
.wave:  mov bl, 43h
        mov ax, cx
        call gus_write16
        mov bl, 44h
        xor al, al
        call gus_write8
        mov al, 40h
        cmp cx, wave_length / 2
        jb .high
        mov al, 0C0h
.high:  mov dx, gus_dram
        out dx, al
        inc cx
        cmp cx, wave_length
        jb .wave
        mov dx, gus_base            ; line out on
        mov al, 1
        out dx, al
        mov bl, 4Ch                 ; run, DAC on
        mov al, 7
        call gus_write8
        mov dx, gus_voice
        xor al, al
        out dx, al
        mov bl, 00h                 ; stopped while it is set up
        mov al, 3
        call gus_write8
        mov bl, 01h                 ; one sample a step
        mov ax, 1024
        call gus_write16
        mov bl, 02h                 ; loop start 0
        xor ax, ax
        call gus_write16
        mov bl, 03h
        call gus_write16
        mov bl, 04h                 ; end: address bits 19-7 high, 6-0 low
        mov ax, wave_length >> 7
        call gus_write16
        mov bl, 05h
        mov ax, (wave_length & 7Fh) << 9
        call gus_write16
        mov bl, 0Ah                 ; position 0
        xor ax, ax
        call gus_write16
        mov bl, 0Bh
        call gus_write16
        mov bl, 0Dh                 ; no volume ramp
        mov al, 3
        call gus_write8
        mov bl, 09h                 ; volume: exponent 14, half of full scale
        mov ax, 0E000h
        call gus_write16
        mov bl, 0Ch                 ; centre
        mov al, 7
        call gus_write8
        mov bl, 00h                 ; run, looping, 8-bit
        mov al, 08h
        call gus_write8
        ret

gus_silence:
        mov dx, gus_voice
        xor al, al
        out dx, al
        mov bl, 00h
        mov al, 3
        call gus_write8
        mov bl, 09h
        xor ax, ax
        call gus_write16
        ret

; --------------------------------------------------------- resident font
font_resident:
        mov ax, 3D00h
        mov dx, font_name
        int 21h
        jc .fail
        mov bx, ax
        mov ah, 3Fh
        mov cx, 4096
        mov dx, font
        int 21h
        jc .fail
        cmp ax, 4096
        jne .fail
        mov ah, 3Eh
        int 21h
        mov ax, 3510h
        int 21h
        mov [old_int10], bx
        mov [old_int10 + 2], es
        mov ax, 2510h
        mov dx, int10_handler
        int 21h
        call load_text_font
        mov dx, font_end + 15       ; keep the PSP, the code and the font
        shr dx, 4
        mov ax, 3100h
        int 21h
.fail:  mov dx, no_font
        mov ah, 09h
        int 21h
        mov ax, 4C03h
        int 21h

load_text_font:                     ; int 10h AX=1100h: the font into text mode
        push es
        push bp
        push cs
        pop es
        mov bp, font
        mov ax, 1100h
        mov bx, 1000h               ; 16 bytes a glyph, block 0
        mov cx, 256
        xor dx, dx
        pushf
        call far [cs:old_int10]
        pop bp
        pop es
        ret

int10_handler:
        cmp ax, 1130h
        jne .mode
        cmp bh, 06h
        jne .chain
        push cs
        pop es
        mov bp, font
        mov cx, 16
        mov dl, 24
        iret
.mode:  test ah, ah
        jnz .chain
        push ax
        pushf
        call far [cs:old_int10]
        pop ax
        and al, 7Fh
        cmp al, 3
        jne .done
        push ax
        push bx
        push cx
        push dx
        call load_text_font
        pop dx
        pop cx
        pop bx
        pop ax
.done:  iret
.chain: jmp far [cs:old_int10]

; ------------------------------------------------------------ clock check
clock_check:
        push word 0040h
        pop es
        mov bx, [es:6Ch]
        mov cx, 3 * 70
.wait:  call wait_retrace
        cmp bx, [es:6Ch]
        jne .ticks
        loop .wait
        mov ax, 4C01h
        int 21h
.ticks: mov ax, 4C00h
        int 21h

; ------------------------------------------------------------ critical error
critical_resident:
        mov ax, 3521h
        int 21h
        mov [old_int21], bx
        mov [old_int21 + 2], es
        mov ax, 2521h
        mov dx, int21_handler
        int 21h
        mov dx, font_end + 15       ; keep the PSP and the code
        shr dx, 4
        mov ax, 3100h
        int 21h

int21_handler:
        cmp ah, 3Dh
        je .open
        cmp ah, 3Fh
        jne .chain
        cmp byte [cs:armed], 0
        je .chain
        cmp bx, [cs:target]
        jne .chain
        mov byte [cs:armed], 0
        push ax
        push bx
        push cx
        push dx
        push si
        push di
        push bp
        push ds
        push es
        mov ax, 0002h               ; a read from drive C
        mov di, 0002h               ; drive not ready
        mov bp, cs
        mov si, device_header
        int 24h
        mov [cs:answer], al
        pop es
        pop ds
        pop bp
        pop di
        pop si
        pop dx
        pop cx
        pop bx
        pop ax
        cmp byte [cs:answer], 3
        jne .chain
        mov ax, 83                  ; fail on int 24h
        push bp
        mov bp, sp
        or word [bp + 6], 1         ; the caller's carry flag: bp, ip, cs, flags
        pop bp
        iret
.chain: jmp far [cs:old_int21]
.open:  cmp byte [cs:opened], 0     ; only the first such file
        jne .chain
        push si
        mov si, dx
.end:   cmp byte [si], 0
        je .name
        inc si
        jmp .end
.name:  cmp word [si - 4], '.0'
        jne .other
        cmp word [si - 2], '00'
        jne .other
        pop si
        pushf                       ; DOS opens it; its handle is the target
        call far [cs:old_int21]
        jc .done
        mov [cs:target], ax
        mov byte [cs:armed], 1
        mov byte [cs:opened], 1
.done:  retf 2                      ; with DOS's flags
.other: pop si
        jmp .chain

; ------------------------------------------------------------ vector check
vector_check:
        mov ax, 3D00h               ; is there a kept table?
        mov dx, vectors_name
        int 21h
        jc .keep
        mov bx, ax
        mov ah, 3Fh
        mov cx, 1024
        mov dx, font                ; the font buffer is free in this job
        int 21h
        jc .differ
        cmp ax, 1024
        jne .differ
        mov ah, 3Eh
        int 21h
        push ds
        xor ax, ax
        mov ds, ax
        xor si, si
        mov di, font
        mov cx, 512
        cld
        repe cmpsw
        pop ds
        je .same
        mov ax, di                  ; the vector that differs: (di - font - 2) / 4
        sub ax, font + 2
        shr ax, 2
        mov di, vector_number
        mov cl, 4
        mov bl, al
        shr al, cl
        call hex_digit
        mov al, bl
        and al, 0Fh
        call hex_digit
        mov dx, vector_differs
        mov ah, 09h
        int 21h
.differ:
        mov ax, 4C01h
        int 21h
.same:  mov ax, 4C00h
        int 21h
.keep:  mov ah, 3Ch
        xor cx, cx
        mov dx, vectors_name
        int 21h
        jc .differ
        mov bx, ax
        push ds
        xor ax, ax
        mov ds, ax
        mov ah, 40h
        mov cx, 1024
        xor dx, dx
        int 21h
        pop ds
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h

hex_digit:                          ; al (0..15) as a hex digit at [di]
        add al, '0'
        cmp al, '9'
        jbe .store
        add al, 'A' - '9' - 1
.store: mov [di], al
        inc di
        ret

; ------------------------------------------------------------ calibration
wait_retraces:                      ; cx = count
        push cx
        call wait_retrace
        pop cx
        loop wait_retraces
        ret

calibrate:
        lodsb
        sub al, '0'
        mov [retraces], al
        mov cx, 70
        call wait_retraces
        call set_magazine_mode
        push word 0A000h
        pop es
        mov al, 1
        call set_map_mask
        mov byte [es:0], 0FFh       ; a mark: the mode is set
        mov cx, 140
        call wait_retraces
        mov di, 1
        mov cx, 39
.step:  push cx
        mov cl, [retraces]
.wait:  push cx
        call wait_retrace
        pop cx
        dec cl
        jnz .wait
        mov cx, 400                 ; one more byte column a step
        push di
.column:
        mov byte [es:di], 0FFh
        add di, 80
        loop .column
        pop di
        inc di
        pop cx
        loop .step
        mov cx, 70
        call wait_retraces
        mov ax, 4C00h
        int 21h

hello           db 'PROBE TEXT SCREEN', 13, 10, '$'
usage           db 'probe S|F|W|C|T<n>|E|V', 13, 10, '$'
vectors_name    db 'VECTORS.BIN', 0
vector_differs  db 'probe: vector '
vector_number   db '00h differs', 13, 10, '$'
armed           db 0
opened          db 0
target          dw 0FFFFh
answer          db 0
old_int21       dd 0
device_header   dd -1               ; a block device's header: no next,
                dw 0000h            ; attributes: block device
                dw 0, 0             ; strategy and interrupt entries (never called)
                db 1, 0, 0, 0, 0, 0, 0, 0   ; units
no_font         db 'probe: FONT.BIN missing or short', 13, 10, '$'
font_name       db 'FONT.BIN', 0
dac_values      db 63, 0, 0, 0, 42, 21, 10, 20, 30
retraces        db 1
old_int10       dd 0
font            times 4096 db 0
font_end:
