// The runnable part of the engine program.
#include "compiler/engineimage.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

constexpr size_t kElfHeaderBytes = 64;
constexpr size_t kProgramHeaderBytes = 56;

// Shifts the bytes in from the last to the first, so the hex bytes 38 00 give 56. No bounds are
// checked here: the caller must know that all the bytes lie inside the vector.
uint64_t littleEndian(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + size_t(i)];
  return v;
}

void putZero(std::vector<uint8_t>* b, size_t at, int bytes) {
  for (int i = 0; i < bytes; ++i) (*b)[at + size_t(i)] = 0;
}

}  // namespace

size_t runnableImageLength(const std::vector<uint8_t>& image) {
  const size_t whole = image.size();
  if (whole < kElfHeaderBytes || image[0] != 0x7f || image[1] != 'E' || image[2] != 'L' || image[3] != 'F' ||
      image[4] != 2 || image[5] != 1)
    return whole;
  uint64_t tableAt = littleEndian(image, 32, 8);
  uint64_t entryBytes = littleEndian(image, 54, 2);
  uint64_t count = littleEndian(image, 56, 2);
  // `tableAt > whole` has to be tested before `whole - tableAt`, which would wrap around
  // otherwise. Count and entry size are 16-bit values, so their product cannot overflow.
  if (entryBytes != kProgramHeaderBytes || count == 0 || tableAt > whole || count * entryBytes > whole - tableAt)
    return whole;
  uint64_t end = std::max<uint64_t>(kElfHeaderBytes, tableAt + count * entryBytes);
  for (uint64_t i = 0; i < count; ++i) {
    size_t entry = size_t(tableAt + i * entryBytes);
    uint64_t offset = littleEndian(image, entry + 8, 8);
    uint64_t size = littleEndian(image, entry + 32, 8);
    if (size == 0) continue;  // nothing of it is in the file
    // Compared by subtraction because `offset + size` could wrap around for a damaged header and
    // seem to fit.
    if (offset > whole || size > whole - offset) return whole;
    end = std::max(end, offset + size);
  }
  return size_t(end);
}

void stripEngineImage(std::vector<uint8_t>* image) {
  size_t length = runnableImageLength(*image);
  if (length == image->size()) return;
  image->resize(length);
  // The cut keeps at least the 64 header bytes, so these writes stay inside the image. Left as
  // they were, the fields could point past the new end.
  putZero(image, 40, 8);  // section headers' offset
  putZero(image, 60, 2);  // their count
  putZero(image, 62, 2);  // the section-name table's index
}

long long strippedEngineSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
  return (long long)runnableImageLength(image);
}
