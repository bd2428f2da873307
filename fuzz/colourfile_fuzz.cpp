// Fuzz target of the colour file reader.
//
// The input is taken as a colour file. Reading must never crash; a file
// that reads must give the same three sets when they are written and read
// again, and a file that does not read must leave the caller's sets as
// they were.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "codec/colourfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  ColourFileImage image{};
  image.fill(0xA5);
  if (!decodeColourFile(data, size, &image)) {
    for (uint8_t b : image) fuzzsupport::require(b == 0xA5);
    return 0;
  }
  std::vector<uint8_t> written = encodeColourFile(image);
  ColourFileImage again{};
  fuzzsupport::require(decodeColourFile(written.data(), written.size(), &again));
  fuzzsupport::require(again == image);
  return 0;
}
