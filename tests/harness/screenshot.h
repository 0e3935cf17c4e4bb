// The picture of the editor in the README: the start screen of a real run on
// the sample target, as tmux holds it, and that screen drawn as an image.
#pragma once

#include <string>

namespace e2e {

// `capture-pane -p -e -N` text of the built tool's start screen on the
// sample target, in 24-bit colour and UTF-8, so that the picture holds the
// PC's own colours.
std::string capture_start_screen();

// A capture drawn in ImageMagick's vector language (MVG): VGA colours, one
// monospace glyph per cell, and the frame characters drawn as lines, so
// that frames join across cells whatever the font. MVG rather than SVG:
// Debian's ImageMagick draws SVG with its own renderer, which puts the
// edges of rectangles half a pixel off and leaves seams between cells; in
// MVG they land on whole pixels.
std::string render_mvg(const std::string& capture_text);

// A short fingerprint of a capture, kept in the PNG made from it, so that a
// picture can be told to be of a given capture.
std::string capture_fingerprint(const std::string& capture_text);

}  // namespace e2e
