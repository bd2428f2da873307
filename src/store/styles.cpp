// Style interning: one table entry per distinct (attrWord, styleWord,
// numberWord); a full table is compacted by dropping the entries that no
// worksheet record uses any more.
#include "store/cellfunc.h"

namespace {

// Store columns 0..256 hold the records whose low byte can be a style.
constexpr int kStyledColumnsEnd = kLastWorksheetColumn + 1;

bool carriesStyle(CellHeader header) { return !isPlainLabel(header); }

// Renumbers the used entries densely in their old order and rewrites the
// records; false when a page cannot be reached.
bool compactStyles() {
  bool used[kStyleTableSize] = {};
  int32_t start = columnStartSlot(0), end = columnStartSlot(kStyledColumnsEnd);
  raiseReadOnly();
  bool ok = true;
  for (int32_t s = start; s < end && ok; ++s) {
    CellRecord record;
    ok = storeGetRecord(s, &record);
    if (ok && carriesStyle(record.header)) used[styleIndex(record.header)] = true;
  }
  lowerReadOnly();
  if (!ok) return false;

  uint8_t renumbered[kStyleTableSize];
  for (int i = 0; i < kStyleTableSize; ++i) renumbered[i] = uint8_t(i);
  int next = 0;
  for (int i = 0; i <= store.styleCount && i < kStyleTableSize; ++i) {
    if (!used[i]) continue;
    renumbered[i] = uint8_t(next);
    store.attrWord[next] = store.attrWord[i];
    store.styleWord[next] = store.styleWord[i];
    store.numberWord[next] = store.numberWord[i];
    ++next;
  }
  for (int i = next; i < kStyleTableSize; ++i)
    store.attrWord[i] = store.styleWord[i] = store.numberWord[i] = 0;
  store.styleCount = int16_t(next - 1);

  for (int32_t s = start; s < end; ++s) {
    CellRecord record;
    if (!storeGetRecord(s, &record)) return false;
    if (!carriesStyle(record.header)) continue;
    int index = styleIndex(record.header);
    if (renumbered[index] == index) continue;
    record.header = CellHeader((record.header & ~kStyleIndexMask) | renumbered[index]);
    if (!storePutRecord(s, record)) return false;
  }
  if (store.current != nullptr && store.currentOffset >= 0)
    store.currentHeader = store.current->header;
  return true;
}

}  // namespace

int internStyle(uint16_t attrWord, uint16_t styleWord, uint16_t numberWord) {
  for (int i = 0; i <= store.styleCount && i < kStyleTableSize; ++i)
    if (store.attrWord[i] == attrWord && store.styleWord[i] == styleWord &&
        store.numberWord[i] == numberWord)
      return i;
  if (store.styleCount >= kStyleTableSize - 1 && !compactStyles()) return -1;
  if (store.styleCount >= kStyleTableSize - 1) {
    reportStoreError(kErrStyleTableFull);
    return -1;
  }
  int index = ++store.styleCount;
  store.attrWord[index] = attrWord;
  store.styleWord[index] = styleWord;
  store.numberWord[index] = numberWord;
  return index;
}
