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
        mov     esp, 0xFFFC         ; upper halves zero: addressed as 32-bit
        xor     ebp, ebp

        ; A .COM has no BSS of its own and DOS does not clear memory.
        mov     di, __bss_start
        mov     cx, __bss_end
        sub     cx, di
        xor     al, al
        rep stosb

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

section .note.GNU-stack noalloc noexec nowrite progbits
