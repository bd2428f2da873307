// The engine's 8 x 8 bitmap font for the graphs' texts: one glyph per
// CP437 byte, row 0 at the top, bit 7 of a row the leftmost pixel.
//
// Owns the glyph table. The printable ASCII glyphs are drawn by hand in
// font.cpp; the PC's other printable characters are composed from them
// (accented letters), drawn from their parts (box lines, blocks and
// shades) or drawn by hand, and the few left show as a small box.
#pragma once

#include <array>
#include <cstdint>

using Glyph = std::array<uint8_t, 8>;

const Glyph& fontGlyph(uint8_t ch);
