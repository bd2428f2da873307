// Cell store core: the store record, page access, the current record,
// lookups, value writes, the walks, the value reader and the loader's
// slot access.
//
// Lookups read pages without marking them modified; only a found record
// (outside read-only mode) is reached through the writable path, since its
// caller is about to change it. Resident pages are read from the buffer
// table without a call into the virtual memory.
#include "store/cellfunc.h"

#include <algorithm>
#include <cstring>

// The one store instance that the functions here work on. storeReset clears it with memset, so a
// new field must either mean something sensible as all zero bytes or be set again there.
CellStore store;
StoreHooks storeHooks;

namespace {

// Column 0 passes. The upper bound is exclusive because callers go on to read the directory entry
// of column + 1 to find where the column ends.
bool validColumn(int column) { return column >= 0 && column < kEndStoreColumn; }

// The row is the 16-bit field that starts at byte 2 of a record. It is copied out rather than read
// through a cast pointer, so the page address needs no particular alignment.
int rowAt(const uint8_t* page, int offset) {
  int16_t row;
  std::memcpy(&row, page + offset + 2, sizeof row);
  return row;
}

void setInsertion(int32_t slot) {
  store.insertPage = slotPageOf(slot);
  store.insertOffset = slotOffsetOf(slot);
}

// Exact or covering lookup over the slots [start, end) of one column.
// Gives the found slot, or -1 with *insertion set.
int32_t searchColumn(int32_t start, int32_t end, int row, int32_t* insertion) {
  // Needs a non-empty column (start < end). The page that can hold the row is found first, then
  // the slot inside it. Besides -1 there is a third result: -2 means a page could not be reached,
  // and *insertion is then left alone.
  int lowPage = slotPageOf(start);
  int highPage = slotPageOf(end - 1);
  const int endPage = highPage;
  while (lowPage < highPage) {
    // Rounding up matters: with pages 3 and 4 left the middle is 4, whereas 3 could set lowPage to
    // itself forever. It also keeps the middle above the column's first page, so slot 0 of that
    // page belongs to this column.
    int middle = (lowPage + highPage + 1) / 2;
    const uint8_t* page = storePageForRead(middle);
    if (page == nullptr) return -2;
    int first = rowAt(page, 0);
    if (first > row) {
      highPage = middle - 1;
    } else if (first == row) {
      return slotIndexOf(middle, 0);
    } else {
      // On the column's last page the slots after end - 1 may belong to the next column, so the
      // comparison stops at the column's own last record.
      int lastOffset = middle == endPage ? slotOffsetOf(end - 1) : kLastSlotOffset;
      if (rowAt(page, lastOffset) >= row) {
        lowPage = highPage = middle;
      } else {
        // The page stays a candidate although its rows are all smaller: the row may fall between
        // this page and the next, or inside a run that begins here.
        lowPage = middle;
      }
    }
  }
  int32_t pageStart = slotIndexOf(lowPage, 0);
  // The first and last pages of a column can be shared with its neighbours, so the range is cut to
  // the slots that are both on this page and in this column.
  int32_t low = std::max(start, pageStart);
  int32_t high = std::min(end, pageStart + kSlotsPerPage);
  const uint8_t* page = storePageForRead(lowPage);
  if (page == nullptr) return -2;
  // First slot in [low, high) whose row is at least the wanted one.
  int32_t count = high - low;
  // With rows 2, 5, 9 and a wanted row of 6, the probe at 5 moves `at` to the third slot, the
  // probe at 9 ends the loop, and `at` is left on 9, in front of which a record for row 6 would
  // go.
  int32_t at = low;
  while (count > 0) {
    int32_t half = count / 2;
    int32_t probe = at + half;
    if (rowAt(page, int(probe - pageStart) * kSlotBytes) < row) {
      at = probe + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // When every row was smaller, `at` equals `high`, which may lie on the next page or in the next
  // column, so it must not be read.
  if (at < high && rowAt(page, int(at - pageStart) * kSlotBytes) == row) return at;
  // A run is stored once, under its first row. A run at row 10 with 5 rows ends at 14, so a lookup
  // of row 12 stops behind it and has to look back one slot. That slot may be on the previous
  // page, hence the record fetch; the test against start keeps the look inside this column.
  if (at > start) {
    CellRecord before;
    if (!storeGetRecord(at - 1, &before)) return -2;
    if (isLabelRun(before.header) && row <= recordEndRow(before)) return at - 1;
  }
  *insertion = at;
  return -1;
}

// The store column that holds a slot of the sequence; -1 when none does.
int columnOfSlot(int32_t slot) {
  // Taking the last column whose start is not past the slot steps over empty columns. If columns
  // 3, 4 and 5 start at slot 20 and column 6 at 25, slot 22 belongs to column 5.
  if (slot < 0 || slot >= storeEndSlot()) return -1;
  int low = 0, high = kEndStoreColumn - 1;   // last column whose start <= slot
  while (low < high) {
    int middle = (low + high + 1) / 2;
    if (columnStartSlot(middle) <= slot) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}

// The row passed in applies to the first column tried; later columns begin at visit.firstRow. A
// run covering that row counts as found, so visit.row can lie above the range's first row.
bool walkColumnsFrom(RecordVisit& visit, int column, int row) {
  for (; column <= visit.lastColumn; ++column, row = visit.firstRow) {
    if (!seekCell(column, row)) continue;
    if (store.current->row > visit.lastRow) continue;
    visit.column = column;
    visit.row = store.current->row;
    visit.slot = slotIndexOf(store.currentPage, store.currentOffset);
    return true;
  }
  visit.done = true;
  storeClearCurrent();
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Page and slot access

uint8_t* storePageForRead(int page) {
  // The pointer is good only until another page is asked for, since mapping a buffer may displace
  // this one. Callers that need the data longer copy it out, lock the page or ask again.
  if (page < 0 || page >= store.storePages) return nullptr;
  const BufferEntry& entry = vmTable[page];
  if (entry.flags & kBufferResident) return entry.address;
  return bufferAddressReadOnly(page);
}

uint8_t* storePageForWrite(int page) {
  if (page < 0 || page >= store.storePages) return nullptr;
  const BufferEntry& entry = vmTable[page];
  if (entry.flags & kBufferResident) return entry.address;
  return bufferAddress(page);
}

// The record is copied, so it outlives the page mapping. The slot itself is tested too, because
// the page number worked out from a negative slot need not be negative.
bool storeGetRecord(int32_t slot, CellRecord* record) {
  const uint8_t* page = storePageForRead(slotPageOf(slot));
  if (page == nullptr || slot < 0) return false;
  std::memcpy(record, page + slotOffsetOf(slot), sizeof *record);
  return true;
}

// A raw write: it neither lists the cell as written, nor frees text of the record it replaces, nor
// refreshes store.currentHeader if that slot is current. Callers take care of these.
bool storePutRecord(int32_t slot, const CellRecord& record) {
  uint8_t* page = storePageForWrite(slotPageOf(slot));
  if (page == nullptr || slot < 0) return false;
  std::memcpy(page + slotOffsetOf(slot), &record, sizeof record);
  return true;
}

namespace {

// One stretch that lies within a single page at both ends. The source page
// is locked while the destination is reached, so that both stay mapped.
bool copyStretch(int32_t from, int32_t to, int32_t count) {
  int fromPage = slotPageOf(from), toPage = slotPageOf(to);
  size_t bytes = size_t(count) * kSlotBytes;
  // Within one page the two stretches may overlap, so this branch needs memmove; between different
  // pages memcpy is enough.
  if (fromPage == toPage) {
    uint8_t* page = storePageForWrite(toPage);
    if (page == nullptr) return false;
    std::memmove(page + slotOffsetOf(to), page + slotOffsetOf(from), bytes);
    return true;
  }
  // A lock that was already set belongs to someone else and is left in place; only a lock taken
  // here is released.
  bool wasLocked = (vmTable[fromPage].flags & kBufferLocked) != 0;
  if (!wasLocked) lockBuffer(fromPage);
  const uint8_t* source = storePageForRead(fromPage);
  uint8_t* target = source ? storePageForWrite(toPage) : nullptr;
  if (target != nullptr) std::memcpy(target + slotOffsetOf(to), source + slotOffsetOf(from), bytes);
  if (!wasLocked) unlockBuffer(fromPage);
  return target != nullptr;
}

}  // namespace

// Moves raw records with the overlap rules of memmove. The column directory is not adjusted, and a
// false result can leave part of the slots already moved.
bool storeMoveSlots(int32_t from, int32_t to, int32_t count) {
  if (count <= 0 || from == to) return true;
  if (from < 0 || to < 0) return false;
  // Moving towards lower slots copies upwards from the front, so each source slot is read before a
  // later stretch overwrites it. The other direction below works from the back for the same
  // reason.
  if (to < from) {
    for (int32_t done = 0; done < count;) {
      int32_t source = from + done, target = to + done;
      // A stretch ends at whichever page end comes first. With 20 slots to go, 10 left on the
      // source page and 4 on the target page, it is 4 slots long.
      int32_t stretch = std::min({count - done, kSlotsPerPage - source % kSlotsPerPage,
                                  kSlotsPerPage - target % kSlotsPerPage});
      if (!copyStretch(source, target, stretch)) return false;
      done += stretch;
    }
    return true;
  }
  for (int32_t left = count; left > 0;) {
    int32_t sourceEnd = from + left, targetEnd = to + left;
    // Counts the slots from the page start up to the last one to move. Taking the remainder of end
    // - 1 and adding 1 gives a whole page, not 0, when the end falls exactly on a page boundary.
    int32_t stretch = std::min({left, (sourceEnd - 1) % kSlotsPerPage + 1,
                                (targetEnd - 1) % kSlotsPerPage + 1});
    if (!copyStretch(sourceEnd - stretch, targetEnd - stretch, stretch)) return false;
    left -= stretch;
  }
  return true;
}

// Makes pages 0 to lastPage exist. Pages added before a failure stay part of the store.
bool storeEnsurePages(int lastPage) {
  if (lastPage < 0) return true;
  if (lastPage > kLastBufferNumber) {
    reportStoreError(kErrStoreFull);
    return false;
  }
  // A store page's index is used directly as its buffer number in vmTable, so each new page must
  // get exactly the next number for slot arithmetic to reach it.
  while (store.storePages <= lastPage) {
    int number = newStorePage();
    if (number < 0) return false;
    if (number != store.storePages) {   // someone else made store pages: no sequence
      reportStoreError(kErrStoreFull);
      return false;
    }
    ++store.storePages;
  }
  return true;
}

// endSlot is exclusive: the last slot needed is endSlot - 1, and an end of 0 needs no page.
bool storeEnsureSlots(int32_t endSlot) {
  return endSlot <= 0 || storeEnsurePages(slotPageOf(endSlot - 1));
}

// Column c occupies the slots from its own start up to the start of column c + 1, so an empty
// column has two equal starts. Out-of-range columns are clamped to the nearest directory entry.
int32_t columnStartSlot(int column) {
  column = std::clamp(column, 0, kDirectoryEntries - 1);
  return slotIndexOf(store.columnStartPage[column], store.columnStartOffset[column]);
}

int32_t storeEndSlot() { return columnStartSlot(kEndStoreColumn); }

// Does not clamp the column as columnStartSlot does, so the caller must pass a valid directory
// index. Starts must stay in ascending column order, which storeCheck verifies.
void setColumnStartSlot(int column, int32_t slot) {
  store.columnStartPage[column] = int16_t(slotPageOf(slot));
  store.columnStartOffset[column] = int16_t(slotOffsetOf(slot));
}

// First slot in [first, end) whose row is at least the wanted one. Runs get no special treatment:
// for row 12 a run starting at row 10 is passed over even if it covers 12. An unreachable page
// gives `end`, the same answer as when all rows are smaller.
int32_t storeLowerBound(int32_t first, int32_t end, int row) {
  int32_t count = end - first;
  while (count > 0) {
    int32_t half = count / 2;
    int32_t probe = first + half;
    const uint8_t* page = storePageForRead(slotPageOf(probe));
    if (page == nullptr) return end;
    if (rowAt(page, slotOffsetOf(probe)) < row) {
      first = probe + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  return first;
}

// A run at row 10 with a count of 5 ends at row 14. A count below 1 is taken as one row, and the
// end is capped at the last row a record can have.
int recordEndRow(const CellRecord& record) {
  if (!isLabelRun(record.header)) return record.row;
  int count = std::max<int>(payloadRunCount(record), 1);
  return std::min(record.row + count - 1, kLastRecordRow);
}

// Offsets that do not fall on a slot boundary give null, as does an unreachable page. The pointer
// lasts only as long as the page stays mapped.
CellRecord* storeSlotPointer(int page, int offset, bool writable) {
  if (offset < 0 || offset > kLastSlotOffset || offset % kSlotBytes != 0) return nullptr;
  uint8_t* memory = writable ? storePageForWrite(page) : storePageForRead(page);
  return memory ? reinterpret_cast<CellRecord*>(memory + offset) : nullptr;
}

bool writeSkeletonRecord(int32_t slot, CellHeader header, int16_t row) {
  if (slot < 0 || slot >= int32_t(store.storePages) * kSlotsPerPage) return false;
  // A bare slot does not tell which worksheet cell is written, so the list is declared overflowed
  // instead. Testing the flag first keeps a long series of these writes from raising the total
  // each time.
  if (!store.writes.overflowed) overflowWorksheetWrites();
  CellRecord record{};
  record.header = header;
  record.row = row;
  return storePutRecord(slot, record);
}

bool writeSkeletonRecords(int32_t slot, const CellRecord* records, int32_t n) {
  // The sum is formed in 64 bits so that a large slot plus a large count cannot wrap round and
  // pass. The pages must exist beforehand; none are added here.
  if (slot < 0 || n < 0 || int64_t(slot) + n > int64_t(store.storePages) * kSlotsPerPage) return false;
  if (n > 0 && !store.writes.overflowed) overflowWorksheetWrites();
  while (n > 0) {
    int page = slotPageOf(slot);
    int32_t take = std::min(n, int32_t(kSlotsPerPage) - slot % kSlotsPerPage);
    uint8_t* memory = storePageForWrite(page);
    if (memory == nullptr) return false;
    std::memcpy(memory + slotOffsetOf(slot), records, size_t(take) * kSlotBytes);
    slot += take;
    records += take;
    n -= take;
  }
  return true;
}

bool setTextAtSlot(int page, int offset, std::string_view text, int runCount) {
  if (offset < 0 || offset > kLastSlotOffset || offset % kSlotBytes != 0 || page < 0) return false;
  int32_t slot = slotIndexOf(page, offset);
  int column = columnOfSlot(slot);
  // The slot becomes the current record, and it remains so even when one of the checks below
  // refuses the text.
  if (column < 0 || !storeMakeCurrent(slot, column)) return false;
  if (!isLabel(store.currentHeader)) return false;
  // A run needs its row count along with the text, so at least 1 is required; for any other label
  // the count passed on is 0.
  if (isLabelRun(store.currentHeader) && runCount < 1) return false;
  return setCellText(text, isLabelRun(store.currentHeader) ? runCount : 0);
}

// ---------------------------------------------------------------------------
// Start and reset

void storeReset() {
  // Zeroing the directory makes every column start at slot 0, which is an empty store. The fields
  // set to -1 afterwards are those where 0 would be a valid index or number.
  std::memset(&store, 0, sizeof store);
  store.styleCount = -1;
  store.currentOffset = -1;
  store.insertPage = 0;
  store.insertOffset = 0;
  store.firstTextPage = store.lastTextPage = store.textPageHint = -1;
  store.sharedBlock = -1;
  storeHooks = StoreHooks{};
  storeTextReset();
  setRangeNameSource(nullptr);
}

bool storeStart() {
  // storeReset clears the hooks, so they have to be saved before it and put back after it.
  StoreHooks hooks = storeHooks;   // the formula engine's hook survives a restart
  storeReset();
  storeHooks = hooks;
  resetWorksheetValues();
  // The range name source is installed only once the first page and the text storage are ready.
  // After a failure it stays null, as storeReset left it.
  if (!storeEnsurePages(0) || !storeTextStart()) return false;
  setRangeNameSource(&storeRangeNames);
  return true;
}

// ---------------------------------------------------------------------------
// The list of worksheet cells written

void listWorksheetWrite(int column, int row) {
  WorksheetWrites& w = store.writes;
  if (w.paused > 0 || column < kFirstWorksheetColumn || column > kLastWorksheetColumn) return;
  // The total counts every write to a worksheet column, repeats and writes after an overflow
  // included, while the list holds each cell once.
  ++w.total;
  if (w.overflowed) return;
  // Column and row share one 32-bit key: column 3, row 7 gives (2 << 16) | 7 = 131079.
  uint32_t key = (uint32_t(column - 1) << 16) | uint32_t(row & 0xFFFF);
  // Searched from the newest entry, because setHeader followed by setReal or setLong lists the
  // same cell twice in a row.
  for (int i = w.count - 1; i >= 0; --i)
    if (w.cells[i] == key) return;
  if (w.count == kListedWrites) {
    w.overflowed = true;
    return;
  }
  w.cells[w.count++] = key;
}

void listWorksheetWrites(int firstColumn, int firstRow, int lastColumn, int lastRow) {
  WorksheetWrites& w = store.writes;
  if (w.paused > 0) return;
  firstColumn = std::max(firstColumn, int(kFirstWorksheetColumn));
  lastColumn = std::min(lastColumn, int(kLastWorksheetColumn));
  if (firstColumn > lastColumn) return;
  // Computed in 64 bits, since a large area can exceed 32. The room check takes each cell as new,
  // so an area whose cells are already listed can still cause an overflow.
  int64_t cells = int64_t(lastColumn - firstColumn + 1) * (lastRow - firstRow + 1);
  if (cells > kListedWrites - w.count) {
    overflowWorksheetWrites();
    return;
  }
  for (int c = firstColumn; c <= lastColumn; ++c)
    for (int r = firstRow; r <= lastRow; ++r) listWorksheetWrite(c, r);
}

void overflowWorksheetWrites() {
  WorksheetWrites& w = store.writes;
  if (w.paused > 0) return;
  // The total also rises here, so a change that could not be listed cell by cell still shows in
  // it.
  ++w.total;
  w.overflowed = true;
}

// Empties the list and lifts the overflow, but the total and the pause depth carry on.
void clearWorksheetWrites() {
  store.writes.count = 0;
  store.writes.overflowed = false;
}

// A depth rather than a flag, so that read-only stretches can nest. While it is above 0,
// storeMakeCurrent takes the read path.
void raiseReadOnly(int amount) { store.readOnly += amount; }

void lowerReadOnly(int amount) { store.readOnly = std::max(0, store.readOnly - amount); }

void storeUnresolveFor(int firstColumn, int lastColumn) {
  if (firstColumn <= kLastWorksheetColumn && lastColumn >= kFirstWorksheetColumn &&
      storeHooks.unresolve != nullptr)
    storeHooks.unresolve();
}

// ---------------------------------------------------------------------------
// Current record

void storeClearCurrent() {
  // currentPage, currentColumn and the insertion point are left as they were; a null `current`
  // with offset -1 is what marks the absence of a record.
  store.current = nullptr;
  store.currentOffset = -1;
  store.currentHeader = 0;
  setCurrentRecordSegment(0);
}

// currentHeader is a copy of the record's header, so code that changes the header elsewhere has to
// update both. If the page cannot be reached, no record is current afterwards.
bool storeMakeCurrent(int32_t slot, int column) {
  int page = slotPageOf(slot), offset = slotOffsetOf(slot);
  uint8_t* memory = store.readOnly > 0 ? storePageForRead(page) : storePageForWrite(page);
  if (memory == nullptr) {
    storeClearCurrent();
    return false;
  }
  store.currentPage = page;
  store.currentOffset = offset;
  store.currentColumn = column;
  store.current = reinterpret_cast<CellRecord*>(memory + offset);
  store.currentHeader = store.current->header;
  const BufferEntry& entry = vmTable[page];
  // For a resident page the segment comes straight from the buffer table. The record's offset is
  // added in paragraphs, and 0 is published when the page has no segment.
  Segment segment = (entry.flags & kBufferResident) ? Segment(entry.place) : bufferSegment(page);
  setCurrentRecordSegment(segment ? segment + Segment(offset) / kParagraphBytes : 0);
  return true;
}

// Every change to the current record goes through here, because the page may have moved since the
// record was made current, or been reached for reading only. store.current is refreshed, so older
// copies of the pointer must not be used after this call.
CellRecord* storeCurrentForWrite() {
  if (store.current == nullptr || store.currentOffset < 0) return nullptr;
  uint8_t* memory = storePageForWrite(store.currentPage);
  if (memory == nullptr) return nullptr;
  store.current = reinterpret_cast<CellRecord*>(memory + store.currentOffset);
  return store.current;
}

namespace {

// The header bits whose change leaves the value a formula reads as it was
// (only the always-recalculated cell functions read them): the protection
// and pointer-stop marks, a style, a plain label's alignment, colour,
// attribute and hidden marks, as long as the kind stays.
CellHeader valueNeutralBits(CellHeader old, CellHeader now) {
  CellHeader neutral = kProtectedMark | kPointerStopMark;
  // A plain label keeps its label bits where other kinds keep the style index. Once the kind
  // changes, those bits can no longer be compared, and only the two marks common to all kinds stay
  // neutral.
  if (cellKind(old) != cellKind(now)) return neutral;
  if (isPlainLabel(old))
    return CellHeader(neutral | kLabelColourMark | kLabelAttributeMark | kLabelAlignmentMask | kLabelHidden);
  return CellHeader(neutral | kStyleIndexMask);
}

}  // namespace

void storeListCurrentWrite(const CellRecord& record) {
  if (isLabelRun(record.header))
    overflowWorksheetWrites();   // every row of the run
  else
    listWorksheetWrite(store.currentColumn, record.row);
}

bool setCurrentContent(const CellRecord& from, CellHeader mask) {
  CellRecord* record = storeCurrentForWrite();
  if (record == nullptr) return false;
  // Header bits outside the mask and the record's row stay, while the payload is replaced whole.
  // Text that the old payload refers to is not freed, so its ownership is the caller's concern.
  record->header = CellHeader((record->header & ~mask) | (from.header & mask));
  std::memcpy(record->payload, from.payload, sizeof record->payload);
  store.currentHeader = record->header;
  storeListCurrentWrite(*record);
  return true;
}

bool findCell(int column, int row) {
  // Cleared first, so that a failed lookup leaves no record current. On a plain miss,
  // store.insertPage and store.insertOffset say where the record would go; currentColumn is set
  // for any valid address, found or not.
  storeClearCurrent();
  if (!validColumn(column) || row < kFirstRow || row > kLastRecordRow) return false;
  store.currentColumn = column;
  int32_t start = columnStartSlot(column), end = columnStartSlot(column + 1);
  // An empty column has no slot to search, and searchColumn must not be called for it; a record
  // would go at the column's start.
  if (start >= end) {
    setInsertion(start);
    return false;
  }
  int32_t insertion = start;
  int32_t found = searchColumn(start, end, row, &insertion);
  if (found < 0) {
    if (found == -1) setInsertion(insertion);
    return false;
  }
  return storeMakeCurrent(found, column);
}

bool seekCell(int column, int row) {
  if (findCell(column, row)) return true;
  // findCell does not say why it failed. For an invalid address it set no insertion point, and the
  // one in the store would be from an earlier lookup.
  if (!validColumn(column) || row < kFirstRow || row > kLastRecordRow) return false;
  int32_t insertion = slotIndexOf(store.insertPage, store.insertOffset);
  // After a miss the insertion slot holds the next record below: with rows 2 and 9, seeking row 5
  // lands on 9. At the column's end that slot belongs to the next column instead.
  if (insertion >= columnStartSlot(column + 1)) return false;
  return storeMakeCurrent(insertion, column);
}

// Steps by slot, so missing rows are skipped and a run counts as one record. Past the column's
// last record nothing is current any more.
bool nextInColumn() {
  if (store.current == nullptr || store.currentOffset < 0) return false;
  int column = store.currentColumn;
  int32_t next = slotIndexOf(store.currentPage, store.currentOffset) + 1;
  if (next >= columnStartSlot(column + 1)) {
    storeClearCurrent();
    return false;
  }
  return storeMakeCurrent(next, column);
}

bool setHeader(CellHeader header) {
  CellRecord* record = storeCurrentForWrite();
  if (record == nullptr) return false;
  // A change confined to neutral bits, such as the protection mark alone, is not listed as a
  // write. A header that is a run is listed regardless.
  if (((record->header ^ header) & ~valueNeutralBits(record->header, header)) != 0 || isLabelRun(header))
    storeListCurrentWrite(*record);
  // A different text class means the payload is laid out differently, so the old text is freed and
  // the payload zeroed lest the new kind read a stale reference. Hence callers set the header
  // first and the value afterwards.
  if (storeTextClass(record->header) != storeTextClass(header)) {
    CellRecord old = *record;
    storeFreeRecordText(old);
    record = storeCurrentForWrite();   // freeing may have mapped a text page
    if (record == nullptr) return false;
    std::memset(record->payload, 0, sizeof record->payload);
  }
  record->header = header;
  store.currentHeader = header;
  return true;
}

// Changes the payload only. The header must already name the kind, because cellValueOf decides
// from it how the payload is read.
bool setLong(int32_t value) {
  CellRecord* record = storeCurrentForWrite();
  if (record == nullptr) return false;
  storeListCurrentWrite(*record);
  setPayloadLong(*record, value);
  return true;
}

bool setReal(double value) {
  CellRecord* record = storeCurrentForWrite();
  if (record == nullptr) return false;
  storeListCurrentWrite(*record);
  setPayloadReal(*record, value);
  return true;
}

// ---------------------------------------------------------------------------
// Walks

void visitRangeStart(RangeVisit& visit, const CellRange& range) {
  // Unlike the record walks below, the corners keep the order given, since it sets the direction
  // of the walk.
  visit = RangeVisit{};
  visit.range = range;
  visit.done = !validColumn(range.firstColumn) || !validColumn(range.lastColumn) ||
               range.firstRow < kFirstRow || range.lastRow < kFirstRow;
}

bool visitRangeNext(RangeVisit& visit) {
  if (visit.done) return false;
  const CellRange& r = visit.range;
  // Columns change fastest. From column 3, row 5 to column 1, row 4 the visits are (3,5), (2,5),
  // (1,5), (3,4), (2,4), (1,4).
  int columnStep = r.lastColumn >= r.firstColumn ? 1 : -1;
  int rowStep = r.lastRow >= r.firstRow ? 1 : -1;
  if (!visit.started) {
    visit.started = true;
    visit.column = r.firstColumn;
    visit.row = r.firstRow;
  } else if (visit.column != r.lastColumn) {
    visit.column += columnStep;
  } else if (visit.row != r.lastRow) {
    visit.column = r.firstColumn;
    visit.row += rowStep;
  } else {
    visit.done = true;
    return false;
  }
  // Missing cells are visited too, with `found` false. A true return means only that there was
  // another address in the range.
  visit.found = findCell(visit.column, visit.row);
  return true;
}

namespace {

// Both record walks take the range corner-wise, upper-left to lower-right,
// and walk nothing for columns outside the store's worksheet or rows
// above the first.
template <typename Visit>
void setWalkBounds(Visit& visit, const CellRange& range) {
  visit.firstColumn = std::min(range.firstColumn, range.lastColumn);
  visit.lastColumn = std::max(range.firstColumn, range.lastColumn);
  visit.firstRow = std::min(range.firstRow, range.lastRow);
  visit.lastRow = std::max(range.firstRow, range.lastRow);
  visit.done = !validColumn(visit.firstColumn) || !validColumn(visit.lastColumn) ||
               visit.firstRow < kFirstRow;
}

}  // namespace

void visitRecordsStart(RecordVisit& visit, const CellRange& range) {
  visit = RecordVisit{};
  setWalkBounds(visit, range);
}

bool visitRecordsNext(RecordVisit& visit) {
  if (visit.done) return false;
  if (!visit.started) {
    visit.started = true;
    return walkColumnsFrom(visit, visit.firstColumn, visit.firstRow);
  }
  // Continues from the slot kept in the visit, not from the current record, so the caller may look
  // up other cells in between. Inserting or removing slots during the walk would make this number
  // wrong.
  int32_t next = visit.slot + 1;
  if (next < columnStartSlot(visit.column + 1) && storeMakeCurrent(next, visit.column) &&
      store.current->row <= visit.lastRow) {
    visit.row = store.current->row;
    visit.slot = next;
    return true;
  }
  return walkColumnsFrom(visit, visit.column + 1, visit.firstRow);
}

void visitRecordSpansStart(RecordSpanVisit& visit, const CellRange& range, int32_t hintSlot) {
  visit = RecordSpanVisit{};
  setWalkBounds(visit, range);
  // Starting one column early lets the first call of visitRecordSpansNext step onto firstColumn by
  // the same path as any later column.
  visit.column = visit.firstColumn - 1;
  visit.firstSlot = -1;
  visit.hintSlot = hintSlot;
}

namespace {

// Near the hint: the records between it and the start are few when the
// visits walk down a column, so a short forward scan inside the hint's
// page beats the search. -1 when the scan does not settle it.
constexpr int kHintScan = 32;
int32_t startFromHint(int32_t hint, int32_t start, int32_t end, int row) {
  if (hint < start || hint >= end) return -1;
  const uint8_t* page = storePageForRead(slotPageOf(hint));
  if (page == nullptr) return -1;
  int32_t pageEnd = std::min(end, slotIndexOf(slotPageOf(hint) + 1, 0));
  int offset = slotOffsetOf(hint);
  int hintRow = rowAt(page, offset);
  if (hintRow > row) return -1;   // the start lies above the hint
  if (hintRow == row) return hint;
  // A run that starts at or above the hint may cover the row: left to the
  // search, which knows runs.
  for (int32_t slot = hint + 1, n = 0; slot < pageEnd && n < kHintScan; ++slot, ++n) {
    offset += kSlotBytes;
    // With the hint at row 40 and records at rows 40, 42 and 45, a wanted row of 43 gives the slot
    // of 45.
    if (rowAt(page, offset) >= row) {
      CellHeader before;
      std::memcpy(&before, page + offset - kSlotBytes, sizeof before);
      return isLabelRun(before) ? -1 : slot;
    }
  }
  return -1;
}

}  // namespace

bool visitRecordSpansNext(RecordSpanVisit& visit, const CellRecord** records, int* count) {
  while (!visit.done) {
    if (visit.slot >= visit.columnEnd) {
      // The next column: its first record in the range.
      if (++visit.column > visit.lastColumn) break;
      int32_t start = columnStartSlot(visit.column), end = columnStartSlot(visit.column + 1);
      if (start >= end) continue;
      // The hint is tried for the first column only; later columns, and a hint that settles
      // nothing, go through the full search.
      int32_t first = visit.column == visit.firstColumn ? startFromHint(visit.hintSlot, start, end, visit.firstRow) : -1;
      if (first < 0) {
        int32_t insertion = start;
        first = searchColumn(start, end, visit.firstRow, &insertion);
        if (first == -2) break;
        if (first < 0) first = insertion;
      }
      if (visit.column == visit.firstColumn) visit.firstSlot = first;
      // The first slot may equal the column's end when no record reaches the range. Going round
      // the loop again then moves on to the next column.
      visit.slot = first;
      visit.columnEnd = end;
      continue;
    }
    int pageNumber = slotPageOf(visit.slot);
    const uint8_t* page = storePageForRead(pageNumber);
    if (page == nullptr) break;
    int32_t pageEnd = std::min(visit.columnEnd, slotIndexOf(pageNumber + 1, 0));
    int offset = slotOffsetOf(visit.slot);
    int n = 0;
    for (int32_t slot = visit.slot; slot < pageEnd; ++slot, ++n)
      if (rowAt(page, offset + n * kSlotBytes) > visit.lastRow) {
        // Pulling the column end up to this slot makes the next round change columns once the
        // records counted so far are handed out.
        visit.columnEnd = slot;   // the rest of the column lies below the range
        break;
      }
    visit.slot += n;
    if (n == 0) continue;
    *records = reinterpret_cast<const CellRecord*>(page + offset);
    *count = n;
    // The span points into the mapped page and never crosses a page end, so it must be used before
    // other pages are asked for. It may begin with a run that starts above the range, and the
    // current record is not touched.
    return true;
  }
  visit.done = true;
  return false;
}

void visitWorksheetCellsStart(WorksheetCellVisit& visit) {
  visit = WorksheetCellVisit{};
  visit.column = kFirstWorksheetColumn;
  visit.slot = columnStartSlot(kFirstWorksheetColumn) - 1;
}

bool visitWorksheetCellsNext(WorksheetCellVisit& visit) {
  if (visit.done) return false;
  visit.started = true;
  // The loop below passes over columns that end at or before this slot, which takes care of empty
  // ones.
  int32_t next = visit.slot + 1;
  while (visit.column <= kLastWorksheetColumn && next >= columnStartSlot(visit.column + 1))
    ++visit.column;
  // A dump only reads: the walk marks no page modified.
  raiseReadOnly(1);
  // The result is kept in a variable so that the read-only depth is lowered again on both
  // outcomes.
  bool reached = visit.column <= kLastWorksheetColumn && storeMakeCurrent(next, visit.column);
  lowerReadOnly(1);
  if (!reached) {
    visit.done = true;
    storeClearCurrent();
    return false;
  }
  visit.slot = next;
  visit.record = *store.current;
  visit.row = visit.record.row;
  return true;
}

void visitSlotsStart(SlotVisit& visit, bool withoutHelpTables) {
  visit = SlotVisit{};
  visit.withoutHelpTables = withoutHelpTables;
  visit.slot = columnStartSlot(0) - 1;
  // savedSlot numbers the visited slots without gaps. If the help tables fill slots 100 to 149,
  // the record in slot 150 gets savedSlot 100, right after slot 99.
  visit.savedSlot = visit.slot;
}

bool visitSlotsNext(SlotVisit& visit) {
  if (visit.done) return false;
  visit.started = true;
  int32_t next = visit.slot + 1;
  while (visit.column < kEndStoreColumn && next >= columnStartSlot(visit.column + 1)) {
    ++visit.column;
    // On reaching the first help column, `next` jumps to the slot behind the second one, and the
    // loop then moves the column on to match.
    if (visit.withoutHelpTables && visit.column == kHelpIndexColumn)
      next = std::max(next, columnStartSlot(kHelpIndexColumn2 + 1));
  }
  if (visit.column >= kEndStoreColumn || !storeGetRecord(next, &visit.record)) {
    visit.done = true;
    return false;
  }
  visit.slot = next;
  ++visit.savedSlot;
  return true;
}

// ---------------------------------------------------------------------------
// Values

CellValue cellValueOf(const CellRecord& record) {
  CellValue value;
  // The state is looked at before the kind: for an empty, ERR or NA cell the payload carries no
  // value and is not read.
  switch (valueState(record.header)) {
    case kValueEmpty: value.kind = CellValueKind::kEmpty; return value;
    case kValueErr: value.kind = CellValueKind::kErr; return value;
    case kValueNa: value.kind = CellValueKind::kNa; return value;
    default: break;
  }
  switch (cellKind(record.header)) {
    case kKindReal:
      value.kind = CellValueKind::kReal;
      value.real = payloadReal(record);
      break;
    case kKindLong:
      value.kind = CellValueKind::kLong;
      value.integer = payloadLong(record);
      break;
    default:
      value.kind = isPlainLabel(record.header) ? CellValueKind::kPlainLabel : CellValueKind::kLabel;
      // Unreadable text still yields a label, with empty text; the caller is not told of the
      // failure here.
      if (!recordText(record, &value.text)) value.text.clear();
      break;
  }
  return value;
}

CellValue currentCellValue() {
  if (store.current == nullptr || store.currentOffset < 0) return CellValue{};
  // Copied first, because reading the text may map another buffer and displace the page that
  // store.current points into.
  CellRecord record = *store.current;
  return cellValueOf(record);
}

bool cellText(std::string* text) {
  if (store.current == nullptr || store.currentOffset < 0) return false;
  CellRecord record = *store.current;
  return recordText(record, text);
}

// ---------------------------------------------------------------------------
// Consistency check

bool storeCheck(std::string* problem) {
  auto fail = [&](std::string text) {
    if (problem != nullptr) *problem = std::move(text);
    return false;
  };
  if (columnStartSlot(0) != 0) return fail("column 0 does not start the sequence");
  for (int c = 0; c < kEndStoreColumn; ++c)
    if (columnStartSlot(c + 1) < columnStartSlot(c))
      return fail("directory out of order at column " + std::to_string(c));
  int32_t end = storeEndSlot();
  // The end is exclusive, so the page that must exist is the one holding slot end - 1. An empty
  // store needs none.
  if (end > 0 && slotPageOf(end - 1) >= store.storePages) return fail("end past the store pages");
  std::string text;
  const uint8_t* memory = nullptr;   // the page of the slots being checked
  int memoryPage = -1;
  for (int c = 0; c < kEndStoreColumn; ++c) {
    int lastEnd = 0;
    for (int32_t s = columnStartSlot(c); s < columnStartSlot(c + 1); ++s) {
      // Reading a text may map other buffers: the page is asked for again after one.
      if (slotPageOf(s) != memoryPage) {
        memoryPage = slotPageOf(s);
        memory = storePageForRead(memoryPage);
      }
      if (memory == nullptr) return fail("slot " + std::to_string(s) + " unreachable");
      CellRecord record;
      std::memcpy(&record, memory + slotOffsetOf(s), sizeof record);
      // The place is written out only for a problem: the check visits every record.
      auto failHere = [&](const char* what) {
        return fail("column " + std::to_string(c) + " row " + std::to_string(record.row) + what);
      };
      // Each record must start below the last row of the one before it: after a run at row 10 with
      // 5 rows the next may start at 15. Because lastEnd begins at 0, a row of 0 or less is
      // refused too.
      if (record.row <= lastEnd) return failHere(" out of order or overlapping");
      lastEnd = recordEndRow(record);
      // recordEndRow quietly treats a count below 1 as one row, so a bad count has to be caught
      // separately.
      if (isLabelRun(record.header) && payloadRunCount(record) < 1) return failHere(" run without rows");
      // Labels in the empty, ERR or NA state are passed over, as they have no text value to read.
      if (isLabel(record.header) && valueState(record.header) == kValuePresent) {
        if (!recordText(record, &text)) return failHere(" text unreadable");
        memoryPage = -1;
      }
    }
  }
  return true;
}
