// The colour file ("VID"): the three colour sets of the settings block,
// kept apart from the application so that a user can carry them to
// another copy of it.
//
// Owns the file's layout and nothing else: it turns the 102 bytes into the
// file's bytes and back, and never touches a file or the settings itself
// (the screen-configuration commands do both).
//
//   one LZW stream (codec/lzw.h) of 102 bytes:
//   +--------------------+--------------------+--------------------+
//   | alternative set    | normal set         | monochrome set     |
//   | 34 attribute bytes | 34 attribute bytes | 34 attribute bytes |
//   +--------------------+--------------------+--------------------+
//   settings offsets 62,   96,                  130
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/settings.h"

constexpr int kColourFileSets = 3;
constexpr int kColourFileBytes = kColourFileSets * kColourSetBytes;   // 102

using ColourFileImage = std::array<uint8_t, kColourFileBytes>;

// The three sets of `settings`, in the file's order.
ColourFileImage colourFileImageOf(const ApplicationSettings& settings);
// Puts the three sets of an image into `settings`.
void storeColourFileImage(ApplicationSettings& settings, const ColourFileImage& image);

// The file's bytes for an image.
std::vector<uint8_t> encodeColourFile(const ColourFileImage& image);
// Reads a file's bytes: true with all 102 bytes when the stream holds them
// and ends cleanly; false for a damaged or short file (then `image` is
// left as it was).
bool decodeColourFile(const uint8_t* data, size_t size, ColourFileImage* image);
