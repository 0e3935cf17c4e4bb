; Wraps the flat image (linked at offset 0x100) in an MZ header without
; relocations: CS and SS point 0x100 bytes back at the PSP, as in a .COM, and
; DOS is asked for the rest of the 64 KiB segment, so a machine without it
; says so instead of running over other memory.
; nasm -f bin -DIMAGE="path" -o VOKCOLOR.EXE mz.asm

BITS 16

segment_size    equ 0x10000
psp_size        equ 0x100

header:
        db      'MZ'
        dw      (file_end - header) % 512       ; bytes in the last page
        dw      (file_end - header + 511) / 512 ; pages of 512 bytes
        dw      0                               ; relocations
        dw      (image - header) / 16           ; header paragraphs
        dw      (segment_size - psp_size - (file_end - image) + 15) / 16 ; minimum extra
        dw      (segment_size - psp_size - (file_end - image) + 15) / 16 ; maximum extra
        dw      0xFFF0                          ; SS, relative to the image
        dw      0xFFFE                          ; SP
        dw      0                               ; checksum
        dw      0x0100                          ; IP
        dw      0xFFF0                          ; CS, relative to the image
        dw      0x1C                            ; relocation table
        dw      0                               ; overlay
        times 32 - ($ - header) db 0
image:
        incbin  IMAGE
file_end:
