#!/bin/sh
# Builds VOKCOLOR.EXE for MS-DOS from the same sources as the POSIX tool:
# 32-bit code for real mode (-m16, a 386 or later), tiny model.
#   src/pc/dos/build.sh [output directory]      (default: build-dos)
# CXX picks the compiler (g++ or clang++), NASM and LD the other tools;
# WERROR=1 makes warnings errors, as the test build does.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out=${1:-build-dos}
CXX=${CXX:-g++}
NASM=${NASM:-nasm}
LD=${LD:-ld}
OBJCOPY=${OBJCOPY:-objcopy}
werror=
[ "${WERROR:-0}" = 1 ] && werror=-Werror

mkdir -p "$out/obj"
out=$(cd "$out" && pwd)

# No C++ library exists for the target: only the compiler's own freestanding
# headers, and two small ones of ours for <cstdint> and <cstddef>.
case "$("$CXX" --version 2>/dev/null | head -n 1)" in
*clang*)
    builtin_include=$("$CXX" -print-resource-dir)/include
    compiler_flags="-mno-x87 -Wno-string-concatenation" ;;
*)
    builtin_include=$("$CXX" -print-file-name=include)
    compiler_flags="-mno-80387 -mno-sse -mno-mmx" ;;
esac

flags="-std=c++20 -m16 -march=i386 -Os -ffreestanding -nostdinc -isystem $builtin_include
 -I$here/include -I$src -fno-exceptions -fno-rtti -fno-pie -fno-pic
 -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector
 -fno-threadsafe-statics -fcf-protection=none -ffunction-sections -fdata-sections
 -Wall -Wextra -Wpedantic -Wshadow -Wcast-qual $werror $compiler_flags"

sources="$(grep -v '^#' "$src/core-sources.txt")
 pc/dos/bios.cpp pc/dos/files.cpp pc/dos/main.cpp pc/dos/runtime.cpp"

objects="$out/obj/start.o"
"$NASM" -f elf32 -o "$out/obj/start.o" "$here/start.asm"
for s in $sources; do
    o="$out/obj/$(echo "$s" | tr / _ | sed 's/\.cpp$/.o/')"
    extra=""
    # The block moves must not be turned back into calls of themselves.
    [ "$s" = pc/dos/runtime.cpp ] && extra="-fno-builtin"
    # shellcheck disable=SC2086
    "$CXX" $flags $extra -c "$src/$s" -o "$o"
    objects="$objects $o"
done

# shellcheck disable=SC2086
"$LD" -m elf_i386 -T "$here/link.ld" --gc-sections --orphan-handling=error --no-warn-rwx-segments -nostdlib \
    -Map "$out/vokcolor.map" -o "$out/vokcolor.elf" $objects
"$OBJCOPY" -O binary "$out/vokcolor.elf" "$out/vokcolor.bin"
"$NASM" -f bin -DIMAGE="\"$out/vokcolor.bin\"" -o "$out/VOKCOLOR.EXE" "$here/mz.asm"

image=$(wc -c <"$out/vokcolor.bin")
symbol() { nm "$out/vokcolor.elf" | awk -v name="$1" '$3 == name { print $1 }'; }
bss=$((0x$(symbol __bss_end) - 0x$(symbol __bss_start)))
total=$(wc -c <"$out/VOKCOLOR.EXE")
echo "VOKCOLOR.EXE: $total bytes (image $image, BSS $bss, stack $((0x10000 - 0x100 - image - bss)))"
