// Writes a stand-in vok.exe: zeros, with the built-in default colours of both
// sets in the colour block, so the tool can be tried without the editor.
#include <cstdio>

#include "control/target.h"
#include "editor/fields.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample_target FILE\n");
        return 2;
    }
    static unsigned char image[60000];
    unsigned char* at = image + block_offset;
    for (const ColorSet& set : default_colors.sets) {
        for (std::int16_t slot : set.slots) {
            *at++ = static_cast<unsigned char>(slot & 0xFF);
            *at++ = static_cast<unsigned char>((slot >> 8) & 0xFF);
        }
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(image, sizeof image, 1, out) != 1 || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
