// Makes the README's picture: captures the start screen of the built tool on
// the sample target, writes the capture and an image of it in MVG, and prints
// the capture's fingerprint for the PNG made from the image.
#include <cstdio>
#include <fstream>

#include "screenshot.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vok_screenshot CAPTURE.txt IMAGE.mvg\n");
        return 2;
    }
    const std::string capture = e2e::capture_start_screen();
    std::ofstream(argv[1], std::ios::binary) << capture;
    std::ofstream(argv[2], std::ios::binary) << e2e::render_mvg(capture);
    std::printf("%s\n", e2e::capture_fingerprint(capture).c_str());
    return 0;
}
