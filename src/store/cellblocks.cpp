// Changing the sequence: creating and deleting blocks of cells, renumbering
// rows, splitting runs.
//
// The sequence has no gaps, so making room or closing a gap moves every
// later store column; their directory entries move with them. Creation
// first counts what is missing (read-only), opens the whole gap at the end
// of the rectangle's columns, and then merges each column from the bottom
// so that every record is moved once. Deletion scans forward with a read
// and a write position.
#include <algorithm>
#include <cstring>

#include "store/cellfunc.h"

namespace {

bool validColumn(int column) { return column >= 0 && column < kEndStoreColumn; }

bool validRows(int first, int last) {
  return first >= kFirstRow && first <= last && last <= kLastRecordRow;
}

bool validRectangle(int firstColumn, int firstRow, int lastColumn, int lastRow) {
  return validColumn(firstColumn) && validColumn(lastColumn) && firstColumn <= lastColumn &&
         validRows(firstRow, lastRow);
}

// Walks one column's records upward from the rectangle's last row and
// counts the rows that have no record (a run covers all its rows). When
// `shift` is not negative it also merges: the records below the rectangle
// move down by `shift`, new records fill the missing rows, and the records
// above move down by what is left of the shift. The count and the merge
// are the same walk, so they cannot disagree.
bool walkColumn(int32_t start, int32_t end, int firstRow, int lastRow, int32_t shift,
                CellHeader header, int32_t* missing) {
  bool write = shift >= 0;
  int32_t below = storeLowerBound(start, end, lastRow + 1);
  if (write && !storeMoveSlots(below, below + shift, end - below)) return false;
  int32_t w = below + shift - 1;   // next slot to fill, moving up
  int32_t i = below - 1;           // next record to look at, moving up
  int row = lastRow;
  int32_t count = 0;
  CellRecord fresh{};
  fresh.header = header;
  while (row >= firstRow) {
    if (i >= start) {
      CellRecord record;
      if (!storeGetRecord(i, &record)) return false;
      if (record.row > row) {
        if (write && w != i && !storePutRecord(w, record)) return false;
        --w;
        --i;
        continue;
      }
      if (recordEndRow(record) >= row) {   // present: skip the rows it covers
        row = record.row - 1;
        continue;
      }
    } else if (!write) {
      count += row - firstRow + 1;
      break;
    }
    if (write) {
      fresh.row = int16_t(row);
      if (!storePutRecord(w, fresh)) return false;
    }
    --w;
    --row;
    ++count;
  }
  if (write && !storeMoveSlots(start, start + (w - i), i - start + 1)) return false;
  *missing = count;
  return true;
}

// Opens `count` empty slots at `at` in store column `column`: the records
// from `at` on and every later column move down.
bool insertSlots(int column, int32_t at, int32_t count) {
  int32_t end = storeEndSlot();
  if (!storeEnsureSlots(end + count)) return false;
  if (!storeMoveSlots(at, at + count, end - at)) return false;
  for (int c = column + 1; c <= kEndStoreColumn; ++c)
    setColumnStartSlot(c, columnStartSlot(c) + count);
  return true;
}

void zeroSlots(int32_t from, int32_t end) {
  while (from < end) {
    int32_t stretch = std::min(end - from, kSlotsPerPage - from % kSlotsPerPage);
    if (uint8_t* page = storePageForWrite(slotPageOf(from)))
      std::memset(page + slotOffsetOf(from), 0, size_t(stretch) * kSlotBytes);
    from += stretch;
  }
}

bool setRecordRow(int32_t slot, int delta) {
  CellRecord record;
  if (!storeGetRecord(slot, &record)) return false;
  record.row = int16_t(record.row + delta);
  return storePutRecord(slot, record);
}

}  // namespace

bool createCells(int firstColumn, int firstRow, int lastColumn, int lastRow, CellHeader header) {
  if (!validRectangle(firstColumn, firstRow, lastColumn, lastRow)) return false;
  int32_t oldStart[kDirectoryEntries];
  int32_t missing[kDirectoryEntries] = {};
  for (int c = firstColumn; c <= lastColumn + 1; ++c) oldStart[c] = columnStartSlot(c);
  int64_t total = 0;
  raiseReadOnly();
  bool counted = true;
  for (int c = firstColumn; c <= lastColumn && counted; ++c) {
    counted = walkColumn(oldStart[c], oldStart[c + 1], firstRow, lastRow, -1, header, &missing[c]);
    total += missing[c];
  }
  lowerReadOnly();
  if (!counted) return false;
  if (total == 0) return true;
  listWorksheetWrites(firstColumn, firstRow, lastColumn, lastRow);

  storeUnresolveFor(firstColumn, lastColumn);
  storeClearCurrent();
  int32_t end = storeEndSlot();
  if (total > int64_t(kLastBufferNumber + 1) * kSlotsPerPage) {
    reportStoreError(kErrStoreFull);
    return false;
  }
  int32_t added = int32_t(total);
  if (!storeEnsureSlots(end + added)) return false;

  int32_t later = oldStart[lastColumn + 1];
  if (!storeMoveSlots(later, later + added, end - later)) return false;
  for (int c = lastColumn + 1; c <= kEndStoreColumn; ++c)
    setColumnStartSlot(c, columnStartSlot(c) + added);

  int32_t left = added;   // slots still to open at or before the column
  for (int c = lastColumn; c >= firstColumn; --c) {
    int32_t made = 0;
    if (!walkColumn(oldStart[c], oldStart[c + 1], firstRow, lastRow, left, header, &made))
      return false;
    left -= made;
    setColumnStartSlot(c, oldStart[c] + left);
  }
  return true;
}

bool deleteCells(int firstColumn, int firstRow, int lastColumn, int lastRow) {
  if (!validRectangle(firstColumn, firstRow, lastColumn, lastRow)) return false;
  int32_t oldStart[kDirectoryEntries];
  int32_t inside[kDirectoryEntries], below[kDirectoryEntries];
  for (int c = firstColumn; c <= lastColumn + 1; ++c) oldStart[c] = columnStartSlot(c);
  bool any = false;
  for (int c = firstColumn; c <= lastColumn; ++c) {
    inside[c] = storeLowerBound(oldStart[c], oldStart[c + 1], firstRow);
    below[c] = storeLowerBound(inside[c], oldStart[c + 1], lastRow + 1);
    any = any || inside[c] < below[c];
  }
  if (!any) return true;
  listWorksheetWrites(firstColumn, firstRow, lastColumn, lastRow);

  storeUnresolveFor(firstColumn, lastColumn);
  storeClearCurrent();
  int32_t end = storeEndSlot();
  int32_t gap = 0;
  for (int c = firstColumn; c <= lastColumn; ++c) {
    int32_t start = oldStart[c];
    setColumnStartSlot(c, start - gap);
    if (!storeMoveSlots(start, start - gap, inside[c] - start)) return false;
    int32_t w = inside[c] - gap;
    for (int32_t i = inside[c]; i < below[c]; ++i) {
      CellRecord record;
      if (!storeGetRecord(i, &record)) return false;
      int last = recordEndRow(record);
      if (isLabelRun(record.header) && last > lastRow) {
        // The rows below the rectangle stay a run of their own.
        record.row = int16_t(lastRow + 1);
        setPayloadRunCount(record, uint16_t(last - lastRow));
        if (last - lastRow == 1) storeRunToPlain(record);   // a failure leaves a run of 1
        if (!storePutRecord(w++, record)) return false;
      } else {
        storeFreeRecordText(record);
      }
    }
    gap = below[c] - w;
    if (!storeMoveSlots(below[c], w, oldStart[c + 1] - below[c])) return false;
  }
  int32_t later = oldStart[lastColumn + 1];
  if (!storeMoveSlots(later, later - gap, end - later)) return false;
  for (int c = lastColumn + 1; c <= kEndStoreColumn; ++c)
    setColumnStartSlot(c, columnStartSlot(c) - gap);
  zeroSlots(end - gap, end);
  return true;
}

bool shiftRowsDown(int column, int first, int last) {
  if (!validColumn(column) || !validRows(first, last)) return false;
  int n = last - first + 1;
  int32_t start = columnStartSlot(column), end = columnStartSlot(column + 1);
  if (start >= end) return true;
  listWorksheetWrites(column, 1, column, kLastRecordRow);   // every row below moves
  CellRecord record;
  if (!storeGetRecord(end - 1, &record)) return false;
  int lastEnd = recordEndRow(record);
  bool lastMoves = record.row >= first || (isLabelRun(record.header) && lastEnd >= first - 1);
  if (lastMoves && lastEnd + n > kLastRecordRow) return false;   // rows would pass the limit

  int32_t at = storeLowerBound(start, end, first);
  if (at > start) {
    if (!storeGetRecord(at - 1, &record)) return false;
    if (isLabelRun(record.header) && recordEndRow(record) >= first - 1) {
      setPayloadRunCount(record, uint16_t(payloadRunCount(record) + n));
      if (!storePutRecord(at - 1, record)) return false;
    }
  }
  for (int32_t i = at; i < end; ++i)
    if (!setRecordRow(i, n)) return false;
  if (store.current != nullptr) store.currentHeader = store.current->header;
  return true;
}

bool shiftRowsUp(int column, int first, int last) {
  if (!validColumn(column) || !validRows(first, last)) return false;
  int n = last - first + 1;
  int32_t start = columnStartSlot(column), end = columnStartSlot(column + 1);
  listWorksheetWrites(column, 1, column, kLastRecordRow);   // every row below moves
  int32_t at = storeLowerBound(start, end, first);
  if (at < storeLowerBound(at, end, last + 1)) {
    // Records left in the deleted rows would collide with those moving up.
    if (!deleteCells(column, first, column, last)) return false;
    start = columnStartSlot(column);
    end = columnStartSlot(column + 1);
    at = storeLowerBound(start, end, first);
  }
  if (at > start) {
    CellRecord record;
    if (!storeGetRecord(at - 1, &record)) return false;
    int lastRow = recordEndRow(record);
    if (isLabelRun(record.header) && lastRow >= first) {
      int newLast = lastRow > last ? lastRow - n : first - 1;
      setPayloadRunCount(record, uint16_t(newLast - record.row + 1));
      if (newLast == record.row) storeRunToPlain(record);
      if (!storePutRecord(at - 1, record)) return false;
    }
  }
  for (int32_t i = at; i < end; ++i)
    if (!setRecordRow(i, -n)) return false;
  if (store.current != nullptr) store.currentHeader = store.current->header;
  return true;
}

bool splitRun(int column, int row) {
  if (!findCell(column, row) || !isLabelRun(store.currentHeader)) return false;
  listWorksheetWrite(column, row);   // the placeholder
  int32_t slot = slotIndexOf(store.currentPage, store.currentOffset);
  CellRecord run = *store.current;
  std::string text;
  if (!recordText(run, &text)) return false;
  int first = run.row, last = recordEndRow(run);
  bool above = row > first, below = row < last;

  CellRecord single{};
  single.header = CellHeader((run.header & ~kLabelRunMark) | kKindPlainLabel | kProtectedMark);
  single.row = int16_t(row);
  const std::string placeholder(kSplitPlaceholderBytes, '\xFF');
  if (!storeRecordText(single, placeholder, 0)) return false;

  // The run's own text storage goes to the first part that remains; the
  // part below gets a copy when there is a part above as well.
  CellRecord parts[3];
  int count = 0;
  if (above || below) {
    CellRecord kept = run;
    if (above) {
      setPayloadRunCount(kept, uint16_t(row - first));
    } else {
      kept.row = int16_t(row + 1);
      setPayloadRunCount(kept, uint16_t(last - row));
    }
    if (payloadRunCount(kept) == 1) storeRunToPlain(kept);
    if (above) {
      parts[count++] = kept;
      parts[count++] = single;
      if (below) {
        CellRecord copy{};
        int rows = last - row;
        copy.header = rows == 1 ? CellHeader(run.header & ~kLabelRunMark) : run.header;
        copy.row = int16_t(row + 1);
        if (!storeRecordText(copy, text, rows)) {
          storeFreeRecordText(single);
          return false;
        }
        parts[count++] = copy;
      }
    } else {
      parts[count++] = single;
      parts[count++] = kept;
    }
  } else {
    storeFreeRecordText(run);
    parts[count++] = single;
  }

  if (count > 1) {
    storeUnresolveFor(column, column);
    storeClearCurrent();
    if (!insertSlots(column, slot + 1, count - 1)) return false;
  }
  for (int i = 0; i < count; ++i)
    if (!storePutRecord(slot + i, parts[i])) return false;
  return storeMakeCurrent(slot + (above ? 1 : 0), column);
}
