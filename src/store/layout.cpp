// The store layout block: the directory, counters and style table of the
// store and the worksheet-wide values, in the 6510-byte form that the
// application file carries. The block is kept as read, so that the bytes
// that belong to other modules (windows, graphs, printing, data commands)
// go back unchanged.
#include <algorithm>
#include <cstring>

#include "store/cellfunc.h"

namespace {

// Translates between the little-endian layout block and the live store and sheet values.
// loadLayoutBlock checks the directory and counters, keeps a copy of the whole block and unpacks
// the fields it knows; saveLayoutBlock starts from that copy and overlays the current values of
// those fields, so bytes it does not know pass through. The word and real accessors work on the
// kept copy, at offsets checked against its size.
int16_t getWord(const uint8_t* block, int offset) {
  return int16_t(uint16_t(block[offset] | (block[offset + 1] << 8)));
}

void putWord(uint8_t* block, int offset, int16_t value) {
  block[offset] = uint8_t(uint16_t(value));
  block[offset + 1] = uint8_t(uint16_t(value) >> 8);
}

// Both bytes must lie inside: in a block of 6510 bytes, 6508 is the last offset accepted.
bool validWordOffset(int offset) { return offset >= 0 && offset + 2 <= kLayoutBlockBytes; }

}  // namespace

bool loadLayoutBlock(const uint8_t* block) {
  if (block == nullptr) return false;
  // The directory is read into local arrays first, so a block refused by a check below leaves the
  // store and the sheet untouched.
  int16_t pages[kDirectoryEntries], offsets[kDirectoryEntries];
  for (int c = 0; c < kDirectoryEntries; ++c) {
    pages[c] = getWord(block, kLayoutColumnStartPage + 2 * c);
    offsets[c] = getWord(block, kLayoutColumnStartOffset + 2 * c);
  }
  // Entries 0..799 describe the sequence; entry 800 is carried along.
  int32_t previous = 0;
  for (int c = 0; c <= kEndStoreColumn; ++c) {
    if (pages[c] < 0 || pages[c] > kLastBufferNumber || offsets[c] < 0 ||
        offsets[c] > kLastSlotOffset || offsets[c] % kSlotBytes != 0)
      return false;
    int32_t slot = slotIndexOf(pages[c], offsets[c]);
    // Column 0 must begin at slot 0 and no column may begin before its predecessor. Equal starts
    // are valid and mean that the earlier column is empty.
    if ((c == 0 && slot != 0) || slot < previous) return false;
    previous = slot;
  }
  int16_t rangeNames = getWord(block, kLayoutRangeNameCount);
  int16_t graphNames = getWord(block, kLayoutGraphNameCount);
  int16_t styles = getWord(block, kLayoutStyleCount);
  // A style count of -1 is accepted, and the largest one accepted is kStyleTableSize - 1.
  if (rangeNames < 0 || rangeNames > kMaxTableNames || graphNames < 0 ||
      graphNames > kMaxTableNames || styles < -1 || styles >= kStyleTableSize)
    return false;

  std::memcpy(store.layoutBlock, block, kLayoutBlockBytes);
  std::memcpy(store.columnStartPage, pages, sizeof pages);
  std::memcpy(store.columnStartOffset, offsets, sizeof offsets);
  store.rangeNameCount = rangeNames;
  store.graphNameCount = graphNames;
  store.styleCount = styles;
  for (int i = 0; i < kStyleTableSize; ++i) {
    store.attrWord[i] = uint16_t(getWord(block, kLayoutAttrWords + 2 * i));
    store.styleWord[i] = uint16_t(getWord(block, kLayoutStyleWords + 2 * i));
    store.numberWord[i] = uint16_t(getWord(block, kLayoutNumberWords + 2 * i));
  }
  storeClearCurrent();

  // Clamping keeps at least one column and one row in use: a stored 0 becomes 1, and a column of
  // 300 becomes 256.
  sheet.lastColumnInUse = std::clamp<int16_t>(getWord(block, kLayoutLastColumnInUse), 1,
                                              int16_t(kLastSheetColumn));
  sheet.lastRowInUse =
      std::clamp<int16_t>(getWord(block, kLayoutLastRowInUse), 1, int16_t(kLastSheetRow));
  for (int i = 0; i < kLastSheetColumn; ++i)
    sheet.columnWidth[i] = getWord(block, kLayoutColumnWidths + 2 * i);
  for (int i = 0; i < 3; ++i)
    sheet.defaultColumnWidth[i] = getWord(block, kLayoutDefaultColumnWidth + 2 * i);
  sheet.defaultLabelPrefix = normalisedLabelPrefix(getWord(block, kLayoutDefaultLabelPrefix));
  return true;
}

void saveLayoutBlock(uint8_t* out, bool withoutHelpTables) {
  if (out == nullptr) return;
  std::memcpy(out, store.layoutBlock, kLayoutBlockBytes);
  int32_t helpSlots = 0;
  // Slots taken by both help columns together, measured from the start of 257 to the start of 259.
  if (withoutHelpTables)
    helpSlots = columnStartSlot(kHelpIndexColumn2 + 1) - columnStartSlot(kHelpIndexColumn);
  for (int c = 0; c < kDirectoryEntries; ++c) {
    int16_t page = store.columnStartPage[c], offset = store.columnStartOffset[c];
    if (helpSlots > 0 && c > kHelpIndexColumn && c <= kEndStoreColumn) {
      // Both help columns become empty and later ones close the gap. With starts 1000, 1010 and
      // 1040 for columns 257 to 259, helpSlots is 40 and all three are written as 1000. Only the
      // output changes; the live directory keeps its starts.
      int32_t slot = c == kHelpIndexColumn2 ? columnStartSlot(kHelpIndexColumn)
                                            : columnStartSlot(c) - helpSlots;
      page = int16_t(slotPageOf(slot));
      offset = int16_t(slotOffsetOf(slot));
    }
    putWord(out, kLayoutColumnStartPage + 2 * c, page);
    putWord(out, kLayoutColumnStartOffset + 2 * c, offset);
  }
  putWord(out, kLayoutRangeNameCount, store.rangeNameCount);
  putWord(out, kLayoutGraphNameCount, store.graphNameCount);
  putWord(out, kLayoutStyleCount, store.styleCount);
  for (int i = 0; i < kStyleTableSize; ++i) {
    putWord(out, kLayoutAttrWords + 2 * i, int16_t(store.attrWord[i]));
    putWord(out, kLayoutStyleWords + 2 * i, int16_t(store.styleWord[i]));
    putWord(out, kLayoutNumberWords + 2 * i, int16_t(store.numberWord[i]));
  }
  putWord(out, kLayoutLastColumnInUse, sheet.lastColumnInUse);
  putWord(out, kLayoutLastRowInUse, sheet.lastRowInUse);
  for (int i = 0; i < kLastSheetColumn; ++i)
    putWord(out, kLayoutColumnWidths + 2 * i, sheet.columnWidth[i]);
  for (int i = 0; i < 3; ++i)
    putWord(out, kLayoutDefaultColumnWidth + 2 * i, sheet.defaultColumnWidth[i]);
  // Going through uint8_t leaves the high byte zero, as loading needs: normalisedLabelPrefix
  // compares the whole word.
  putWord(out, kLayoutDefaultLabelPrefix, int16_t(uint8_t(sheet.defaultLabelPrefix)));
}

int16_t layoutWord(int offset) {
  return validWordOffset(offset) ? getWord(store.layoutBlock, offset) : 0;
}

// Changes the kept copy only. At an offset that saveLayoutBlock fills from a live field, the live
// value replaces this one on saving.
void setLayoutWord(int offset, int16_t value) {
  if (validWordOffset(offset)) putWord(store.layoutBlock, offset, value);
}

// Gives 0 when the eight bytes do not all fit in the block. memcpy is used because the offset need
// not be aligned for a double.
double layoutReal(int offset) {
  double value = 0;
  if (offset >= 0 && offset + 8 <= kLayoutBlockBytes)
    std::memcpy(&value, store.layoutBlock + offset, sizeof value);
  return value;
}

void setLayoutReal(int offset, double value) {
  if (offset >= 0 && offset + 8 <= kLayoutBlockBytes)
    std::memcpy(store.layoutBlock + offset, &value, sizeof value);
}
