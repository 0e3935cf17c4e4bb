; VOKTEST.COM: plays a key script to the program under test and records its
; screen, for runs under a PC emulator without anyone at the keyboard.
;
;   VOKTEST I   reads KEYS.BIN, hooks INT 16h and stays resident
;   VOKTEST D   writes the screen as it stands to FINAL.BIN
;
; KEYS.BIN holds key words (scan code high, ASCII code low), little-endian.
; The resident part answers INT 16h services 00h/10h (read) and 01h/11h
; (peek) from them. The key word 0000h is a marker, never handed out: at it
; the screen goes to SCREEN0.BIN, SCREEN1.BIN, ... When the keys run out, a
; request for one more writes the next SCREENn.BIN and ends the running
; program with status 99.
;
; A screen file: the 4000 bytes of page 0 (B800h, or B000h when the data area
; names the monochrome CRT controller), then the cursor row and column that
; INT 10h service 03h reports.

BITS 16
ORG 0x100

max_keys        equ 256
marker          equ 0x0000
out_of_keys     equ 99

start:
        jmp     main

; ---- resident part ---------------------------------------------------------

old_int16       dd 0
key_count       dw 0
key_next        dw 0
screen_name     db 'SCREEN0.BIN', 0
final_name      db 'FINAL.BIN', 0
cursor          db 0, 0                 ; row, column
screen_segment  dw 0

int16_handler:
        cmp     ah, 0x00
        je      .read
        cmp     ah, 0x10
        je      .read
        cmp     ah, 0x01
        je      .peek
        cmp     ah, 0x11
        je      .peek
        jmp     far [cs:old_int16]
.read:
        call    next_key
        inc     word [cs:key_next]
        iret
.peek:
        call    next_key
        ; A key is there: clear ZF in the flags that IRET restores.
        push    bp
        mov     bp, sp
        and     word [bp + 6], ~0x0040
        pop     bp
        iret

; AX = the next key word, markers passed with their screens written. Does not
; return when the keys have run out.
next_key:
        push    bx
.again:
        mov     bx, [cs:key_next]
        cmp     bx, [cs:key_count]
        jae     .end_of_keys
        shl     bx, 1
        mov     ax, [cs:key_buffer + bx]
        cmp     ax, marker
        jne     .found
        push    dx
        mov     dx, screen_name
        call    write_screen
        pop     dx
        inc     byte [cs:screen_name + 6]
        inc     word [cs:key_next]
        jmp     .again
.found:
        pop     bx
        ret
.end_of_keys:
        mov     dx, screen_name
        call    write_screen
        mov     ax, 0x4C00 | out_of_keys
        int     0x21

; Writes the screen and the cursor to the file named at CS:DX. Keeps every
; register.
write_screen:
        push    ax
        push    bx
        push    cx
        push    dx
        push    ds
        push    es
        push    cs
        pop     ds
        push    dx
        mov     ax, 0x40
        mov     es, ax
        mov     word [screen_segment], 0xB800
        cmp     word [es:0x63], 0x3D4
        je      .colour
        mov     word [screen_segment], 0xB000
.colour:
        mov     ah, 0x03
        mov     bh, 0
        int     0x10
        mov     [cursor], dh
        mov     [cursor + 1], dl
        pop     dx
        mov     ah, 0x3C                ; create, or truncate
        xor     cx, cx
        int     0x21
        jc      .done
        mov     bx, ax
        push    ds
        mov     ds, [screen_segment]
        mov     ah, 0x40
        mov     cx, 4000
        xor     dx, dx
        int     0x21
        pop     ds
        mov     ah, 0x40
        mov     cx, 2
        mov     dx, cursor
        int     0x21
        mov     ah, 0x3E
        int     0x21
.done:
        pop     es
        pop     ds
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

key_buffer:
        times max_keys dw 0
resident_end:

; ---- transient part --------------------------------------------------------

keys_name       db 'KEYS.BIN', 0
usage           db 'usage: VOKTEST I | VOKTEST D', 13, 10, '$'

main:
        mov     si, 0x81                ; command tail
.skip:
        lodsb
        cmp     al, ' '
        je      .skip
        or      al, 0x20
        cmp     al, 'i'
        je      install
        cmp     al, 'd'
        je      dump_now
        mov     ah, 0x09
        mov     dx, usage
        int     0x21
        mov     ax, 0x4C02
        int     0x21

dump_now:
        mov     dx, final_name
        call    write_screen
        mov     ax, 0x4C00
        int     0x21

install:
        mov     ax, 0x3D00              ; no KEYS.BIN: no keys
        mov     dx, keys_name
        int     0x21
        jc      .hook
        mov     bx, ax
        mov     ah, 0x3F
        mov     cx, max_keys * 2
        mov     dx, key_buffer
        int     0x21
        jc      .close
        shr     ax, 1
        mov     [key_count], ax
.close:
        mov     ah, 0x3E
        int     0x21
.hook:
        mov     ax, 0x3516
        int     0x21
        mov     [old_int16], bx
        mov     [old_int16 + 2], es
        mov     ax, 0x2516
        mov     dx, int16_handler
        int     0x21
        mov     dx, (resident_end - start + 0x100 + 15) / 16
        mov     ax, 0x3100
        int     0x21
