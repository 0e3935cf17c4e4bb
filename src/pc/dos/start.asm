; Start-up of the tiny model: code, data and stack share one 64 KiB segment
; that begins with the PSP, so CS = DS = ES = SS on entry (.COM, and the .EXE
; whose header points CS and SS back at the PSP).
; The compiled code is 32-bit code run in real mode: it addresses through
; 32-bit registers and calls with 32-bit return addresses.

BITS 16

extern dos_main
extern __bss_start, __bss_end
extern __init_array_start, __init_array_end
global _start

section .text.start progbits alloc exec

_start:
        cld

        ; Everything after this test is 386 code: say so on an older machine
        ; rather than crash. FLAGS bits 12-15 stay set on an 8086 and stay
        ; clear on a 286 in real mode.
        pushf
        pop     ax
        mov     cx, ax
        and     ax, 0x0FFF
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0xF000
        cmp     ax, 0xF000
        je      .old_processor
        mov     ax, cx
        or      ax, 0x7000
        push    ax
        popf
        pushf
        pop     ax
        push    cx
        popf
        test    ax, 0x7000
        jnz     .processor_ok
.old_processor:
        mov     ah, 0x09
        mov     dx, needs_386
        int     0x21
        mov     ax, 0x4C01
        int     0x21

.processor_ok:
        mov     esp, 0xFFFC         ; upper halves zero: addressed as 32-bit
        xor     ebp, ebp

        ; A .COM has no BSS of its own and DOS does not clear memory.
        mov     di, __bss_start
        mov     cx, __bss_end
        sub     cx, di
        xor     al, al
        rep stosb

        ; Ctrl-Break must not end the run in the middle of a write: the run
        ; ends through its own keys. A disk error fails the call instead of
        ; asking Abort, Retry, Fail over the editor screen; the tool reports
        ; it. DOS puts both vectors back when the program ends.
        mov     ax, 0x2523
        mov     dx, ignore_break
        int     0x21
        mov     ax, 0x2524
        mov     dx, fail_on_disk_error
        int     0x21

        ; Static constructors.
        mov     si, __init_array_start
.constructors:
        cmp     si, __init_array_end
        jae     .run
        mov     eax, [si]
        push    si
        call    eax                 ; 32-bit near call (operand size 32)
        pop     si
        add     si, 4
        jmp     .constructors

.run:
        call    dword dos_main      ; not "o32 call": that gets a 16-bit displacement
        mov     ah, 0x4C
        int     0x21

ignore_break:
        iret

fail_on_disk_error:
        mov     al, 3
        iret

section .rodata.start progbits alloc noexec nowrite

needs_386:
        db      'VOKCOLOR needs a 386 or later processor.', 13, 10, '$'

section .note.GNU-stack noalloc noexec nowrite progbits
