// The help file's format: numbered screens of lines, each line with an
// optional link to another screen. Read and written from bytes in memory;
// the engine's help box (menus/help.h) and the compiler use it.
//
// Owns nothing global; touches nothing.
//
// The file (numbers little-endian, positions counted from 1):
//
//   header   16-bit screen count, 32-bit position of the index
//   index    count 32-bit positions, the last screen's first; the entry
//            of screen n is at index + (count - n) * 4
//   screen   lines up to the next screen's start: 16-bit length L, then
//            L bytes: the text, a NUL, the link as decimal digits
//            (empty or 0: no link); at most 18 lines are kept
//
// A screen whose entry equals the next one's is empty; entries out of
// order (a damaged index) give empty screens, never a read outside the
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kHelpScreenLines = 18;
constexpr size_t kHelpLineMaxBytes = 65535;   // a line's text, NUL and link

struct HelpLine {
  std::string text;
  int link = 0;   // the screen it leads to, 0 none
};

// Reads the header of a help file's bytes: false when it is too short or
// its index does not lie inside it.
bool readHelpHeader(const std::vector<uint8_t>& bytes, int* count, uint32_t* indexAt);
// The lines of screen `screen` (1..count) of the bytes; false, with no
// lines, for a screen outside 1..count or an empty (or damaged) one.
bool readHelpScreen(const std::vector<uint8_t>& bytes, int count, uint32_t indexAt, int screen,
                    std::vector<HelpLine>* lines);
// The bytes of a help file holding `screens` (screen 1 first): the
// header, the screens in order, the index after them. A text too long
// for its line's 16-bit length is cut.
std::vector<uint8_t> writeHelpFile(const std::vector<std::vector<HelpLine>>& screens);
