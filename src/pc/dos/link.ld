/* One flat image at offset 0x100 of the PSP's segment. The stack takes the
   top of the segment, above the BSS. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

stack_room = 0x1000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array .ctors .ctors.*))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }
    /* Tables the linker makes for dynamic code; a static link of code that
       is not position-independent leaves them empty. */
    .got : {
        *(.got .got.plt .igot.plt .iplt)
    }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    /DISCARD/ : {
        *(.eh_frame .eh_frame_hdr .comment .note .note.* .rel.* .rela.*)
    }
}

ASSERT(SIZEOF(.got) == 0, "code that needs a global offset table")
ASSERT(__bss_end <= 0x10000 - stack_room, "image and BSS leave no room for the stack")
