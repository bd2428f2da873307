// The colour file: three colour sets in one LZW stream.
#include "codec/colourfile.h"

#include <vector>

#include "codec/lzw.h"

namespace {

// Moves the three colour sets between the settings and one flat image, and that image to and from
// LZW bytes. Both copying directions index this table, so their offsets agree.
constexpr ColourSet kFileOrder[kColourFileSets] = {ColourSet::kAlternative, ColourSet::kNormal, ColourSet::kMono};

}  // namespace

ColourFileImage colourFileImageOf(const ApplicationSettings& settings) {
  ColourFileImage image{};
  for (int s = 0; s < kColourFileSets; ++s) {
    std::vector<uint8_t> set = colourSet(settings, kFileOrder[s]);
    // A short set leaves the rest of its slot zero; a long one is cut.
    for (int i = 0; i < kColourSetBytes && i < int(set.size()); ++i) image[size_t(s * kColourSetBytes + i)] = set[size_t(i)];
  }
  return image;
}

void storeColourFileImage(ApplicationSettings& settings, const ColourFileImage& image) {
  for (int s = 0; s < kColourFileSets; ++s) setColourSet(settings, kFileOrder[s], image.data() + s * kColourSetBytes);
}

std::vector<uint8_t> encodeColourFile(const ColourFileImage& image) {
  std::vector<uint8_t> out;
  lzwWriteStream(vectorSink(&out), image.data(), image.size());
  return out;
}

bool decodeColourFile(const uint8_t* data, size_t size, ColourFileImage* image) {
  MemorySource memory{data, size, 0};
  ColourFileImage read{};
  // A failing stream may have filled part of `read`, so `*image` is assigned only after success.
  if (!lzwReadStream(memorySource(&memory), read.data(), read.size())) return false;
  *image = read;
  return true;
}
