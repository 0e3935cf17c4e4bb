; VOKTEST.COM: plays a key and mouse script to the program under test and
; records its screen, for runs under a PC emulator without anyone at the
; keyboard.
;
;   VOKTEST I   reads KEYS.BIN, hooks INT 16h and INT 33h and stays resident
;   VOKTEST D   writes the screen as it stands to FINAL.BIN
;
; KEYS.BIN holds key words (scan code high, ASCII code low), little-endian.
; The resident part answers INT 16h services 00h (read) and 01h (peek) from
; them, and the extended 10h and 11h alike, so that a program using those
; still runs to its end; other services go to the BIOS. Each service's first
; use writes KEYBOARD.BIN: 256 bytes, byte n 1 where service n was asked for.
; The key word 0000h is a marker, never handed out: at it
; the screen goes to SCREEN0.BIN, SCREEN1.BIN, ... When the keys run out, a
; request for one more writes the next SCREENn.BIN and ends the running
; program with status 99.
;
; The mouse: a first word of 00F0h installs a driver with a wheel, 00F1h one
; without; otherwise INT 33h says there is no driver. The word 00F2h starts a
; pointer record of four more words: the button (0 left, 1 right, 2 middle,
; FFFFh the wheel), the presses (for the wheel, the notches, down positive),
; and x and y in the driver's units. A peek that meets a record plays it to
; the driver and reports no key, so the program finds it by polling INT 33h
; service 05h, in its turn among the keys. Each reset (service 00h) writes
; MOUSE.BIN: the words resets, shows, hides and the cursor's level, then the
; text cursors defined (service 0Ah) and the last one's BX, CX and DX (its
; type, screen mask and cursor mask), which a reset leaves as they were.
;
; A screen file: the 4000 bytes of page 0 (B800h, or B000h when the data area
; names the monochrome CRT controller), then the cursor row and column that
; INT 10h service 03h reports.

BITS 16
ORG 0x100

max_keys        equ 256
marker          equ 0x0000
mouse_with_wheel equ 0x00F0
mouse_plain     equ 0x00F1
pointer_marker  equ 0x00F2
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
mouse_mode      db 0                    ; 0 none, 1 a driver, 2 one with a wheel
mouse_log_name  db 'MOUSE.BIN', 0
presses         dw 0, 0, 0              ; left, right, middle
press_x         dw 0, 0, 0
press_y         dw 0, 0, 0
notches         dw 0
wheel_x         dw 0
wheel_y         dw 0
resets          dw 0                    ; MOUSE.BIN: these four words
shows           dw 0
hides           dw 0
cursor_level    dw 0xFFFF
text_cursors    dw 0
text_cursor     dw 0, 0, 0              ; BX, CX, DX of the last service 0Ah
keyboard_log_name db 'KEYBOARD.BIN', 0
services_used   times 256 db 0          ; KEYBOARD.BIN

int16_handler:
        push    bx
        mov     bl, ah
        xor     bh, bh
        cmp     byte [cs:services_used + bx], 0
        jne     .known
        mov     byte [cs:services_used + bx], 1
        call    write_keyboard_log
.known:
        pop     bx
        cmp     ah, 0x00
        je      .read
        cmp     ah, 0x01
        je      .peek
        ; The extended services would give E0h in AL for the grey keys;
        ; answered as the plain ones, only the log tells of them.
        cmp     ah, 0x10
        je      .read
        cmp     ah, 0x11
        je      .peek
        jmp     far [cs:old_int16]
.read:
        call    next_item
        jc      .read                   ; a pointer record, played
        inc     word [cs:key_next]
        iret
.peek:
        call    next_item
        push    bp
        mov     bp, sp
        jc      .no_key
        ; A key is there: clear ZF in the flags that IRET restores.
        and     word [bp + 6], ~0x0040
        pop     bp
        iret
.no_key:
        or      word [bp + 6], 0x0040
        pop     bp
        iret

; AX = the next key word (CF clear), markers passed with their screens
; written; or CF set when a pointer record came first, played and passed.
; Does not return when the script has run out.
next_item:
        push    bx
.again:
        mov     bx, [cs:key_next]
        cmp     bx, [cs:key_count]
        jae     .end_of_keys
        shl     bx, 1
        mov     ax, [cs:key_buffer + bx]
        cmp     ax, marker
        jne     .not_marker
        push    dx
        mov     dx, screen_name
        call    write_screen
        pop     dx
        inc     byte [cs:screen_name + 6]
        inc     word [cs:key_next]
        jmp     .again
.not_marker:
        cmp     ax, pointer_marker
        jne     .found
        call    play_pointer
        add     word [cs:key_next], 5
        pop     bx
        stc
        ret
.found:
        pop     bx
        clc
        ret
.end_of_keys:
        mov     dx, screen_name
        call    write_screen
        mov     ax, 0x4C00 | out_of_keys
        int     0x21

; The pointer record at CS:key_buffer + BX, as the driver's interrupt would
; hear it. Keeps every register.
play_pointer:
        push    ax
        push    cx
        push    dx
        push    si
        cmp     byte [cs:mouse_mode], 0
        je      .done
        mov     si, bx
        mov     ax, [cs:key_buffer + si + 2]    ; button
        mov     cx, [cs:key_buffer + si + 6]    ; x
        mov     dx, [cs:key_buffer + si + 8]    ; y
        mov     si, [cs:key_buffer + si + 4]    ; presses or notches
        cmp     ax, 0xFFFF
        je      .wheel
        cmp     ax, 3
        jae     .done
        push    bx
        mov     bx, ax
        shl     bx, 1
        add     [cs:presses + bx], si
        mov     [cs:press_x + bx], cx
        mov     [cs:press_y + bx], dx
        pop     bx
        jmp     .done
.wheel:
        cmp     byte [cs:mouse_mode], 2
        jne     .done
        add     [cs:notches], si
        mov     [cs:wheel_x], cx
        mov     [cs:wheel_y], dx
.done:
        pop     si
        pop     dx
        pop     cx
        pop     ax
        ret

; INT 33h: a driver of the script's kind, or none.
int33_handler:
        cmp     byte [cs:mouse_mode], 0
        jne     .driver
        cmp     ax, 0x0000
        jne     .return
        inc     word [cs:resets]
        call    write_mouse_log
        xor     bx, bx                  ; AX stays 0: no driver
.return:
        iret
.driver:
        cmp     ax, 0x0000
        je      .reset
        cmp     ax, 0x0001
        je      .show
        cmp     ax, 0x0002
        je      .hide
        cmp     ax, 0x0005
        je      .presses
        cmp     ax, 0x0011
        je      .wheel_check
        cmp     ax, 0x000A
        je      .text_cursor
        iret
.reset:
        push    di
        xor     ax, ax
        mov     di, 0
.clear:
        mov     [cs:presses + di], ax
        add     di, 2
        cmp     di, 6
        jb      .clear
        pop     di
        mov     [cs:notches], ax
        mov     word [cs:cursor_level], 0xFFFF
        inc     word [cs:resets]
        call    write_mouse_log
        mov     ax, 0xFFFF
        mov     bx, 3
        iret
.show:
        inc     word [cs:shows]
        cmp     word [cs:cursor_level], 0
        jge     .shown
        inc     word [cs:cursor_level]
.shown:
        iret
.hide:
        inc     word [cs:hides]
        dec     word [cs:cursor_level]
        iret
.presses:
        cmp     bx, 0xFFFF
        je      .wheel_data
        cmp     bx, 3
        jae     .nothing
        shl     bx, 1
        mov     cx, [cs:press_x + bx]
        mov     dx, [cs:press_y + bx]
        mov     ax, [cs:presses + bx]
        mov     word [cs:presses + bx], 0
        mov     bx, ax
        xor     ax, ax                  ; no button is down
        iret
.wheel_data:
        cmp     byte [cs:mouse_mode], 2
        jne     .nothing
        mov     bx, [cs:notches]
        mov     word [cs:notches], 0
        mov     cx, [cs:wheel_x]
        mov     dx, [cs:wheel_y]
        xor     ax, ax
        iret
.nothing:
        xor     ax, ax
        xor     bx, bx
        xor     cx, cx
        xor     dx, dx
        iret
.text_cursor:
        inc     word [cs:text_cursors]
        mov     [cs:text_cursor], bx
        mov     [cs:text_cursor + 2], cx
        mov     [cs:text_cursor + 4], dx
        iret
.wheel_check:
        cmp     byte [cs:mouse_mode], 2
        jne     .no_wheel
        mov     ax, 0x574D
        xor     bx, bx
        mov     cx, 1
.no_wheel:
        iret

; MOUSE.BIN from the counts. Keeps every register.
write_mouse_log:
        push    cx
        push    dx
        push    si
        mov     dx, mouse_log_name
        mov     si, resets
        mov     cx, 16
        call    write_log
        pop     si
        pop     dx
        pop     cx
        ret

; KEYBOARD.BIN from the services asked for. Keeps every register.
write_keyboard_log:
        push    cx
        push    dx
        push    si
        mov     dx, keyboard_log_name
        mov     si, services_used
        mov     cx, 256
        call    write_log
        pop     si
        pop     dx
        pop     cx
        ret

; Writes CX bytes from CS:SI to the file named at CS:DX. Keeps every
; register.
write_log:
        push    ax
        push    bx
        push    cx
        push    dx
        push    ds
        push    cs
        pop     ds
        push    cx
        mov     ah, 0x3C
        xor     cx, cx
        int     0x21
        pop     cx
        jc      .done
        mov     bx, ax
        mov     ah, 0x40
        mov     dx, si
        int     0x21
        mov     ah, 0x3E
        int     0x21
.done:
        pop     ds
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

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
        mov     ax, [key_buffer]        ; the script's mouse, if any
        cmp     ax, mouse_with_wheel
        je      .with_wheel
        cmp     ax, mouse_plain
        jne     .close
        mov     byte [mouse_mode], 1
        jmp     .mouse_word
.with_wheel:
        mov     byte [mouse_mode], 2
.mouse_word:
        mov     word [key_next], 1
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
        mov     ax, 0x2533
        mov     dx, int33_handler
        int     0x21
        mov     dx, (resident_end - start + 0x100 + 15) / 16
        mov     ax, 0x3100
        int     0x21
