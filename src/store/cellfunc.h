// Cell store ("CELLFUNC"): every cell record of the worksheet and of the
// table columns, in one ordered sequence of 12-byte slots over the virtual
// memory's store pages, plus the label texts, the style table and the
// store layout block that the application file carries.
//
// Owns `store` (column directory, counters, style table, the layout block
// as read, the current record, the insertion position, the text page ring,
// the shared text area, the read-only counter, the list of worksheet
// cells written) and the only code that
// changes the sequence. Everything else reads and writes cells through the
// current record: findCell / seekCell position it, setHeader / setLong /
// setReal / setCellText write into it. Uses store/model.h for the record
// layout and vm/vm.h for pages; it calls up into the formula engine only
// through `storeHooks`.
//
// Slots. Store page k is buffer k; a page holds 1365 slots at offsets
// 0, 12, ..., 0x3FF0, and the slot after (p, 0x3FF0) is (p + 1, 0). A
// slot's index counts slots from the start of page 0 (page * 1365 +
// offset / 12); its linear position, used by the application file,
// is page * 16380 + offset.
//
//   column directory:  start(c) .. start(c + 1) are the records of store
//   column c, ordered by row (a LabelRun by its first row); start(799) is
//   the end of the sequence; an empty column starts where the next does.
//
// Text pages are other buffers chained into a ring through their headers:
//
//   offset  0        2         4         6   8   10          12
//          +--------+---------+---------+-------+-----------+-------
//          | free   | next    | capacity|       | first free| slots of
//          | slots  | page (0)| in slots|       | offset (0)| 12 bytes
//          +--------+---------+---------+-------+-----------+-------
//
// A free slot's word at offset 10 is the offset of the next free slot.
//
// Pointers (`store.current`, storeSlotPointer) stay valid until the next
// call that may move records (createCells, deleteCells, shifts, name table
// changes) or map another buffer. Bad arguments never crash: lookups
// report "not found", operations give false. Lookups allocate nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "store/model.h"
#include "vm/vm.h"

// ---------------------------------------------------------------------------
// Geometry and limits

constexpr int kSlotBytes = 12;
constexpr int kSlotsPerPage = 1365;
constexpr int kLastSlotOffset = 0x3FF0;          // 16368
constexpr int kDirectoryEntries = 801;           // store columns 0..800
constexpr int kStyleTableSize = 256;
constexpr int kMaxTableNames = 32766;
constexpr int kTextPageHeaderBytes = 12;
constexpr int kTextPageSlots = 1364;
constexpr int kSharedBlockBytes = 16380;          // a shared text never ends beyond this
constexpr int kGraphRecordBytes = 466;            // after the name in a graph table entry
constexpr int kRangeNameTrailerBytes = 6;         // after the name in a range name entry
constexpr int kSplitPlaceholderBytes = 25;

// Store error numbers beyond those of vm.h (message 349 + code).
constexpr int kErrNameRowMissing = 7;     // message 356, fatal
constexpr int kErrTooManyNames = 8;       // message 357, fatal
constexpr int kErrStyleTableFull = 9;     // message 358, fatal

constexpr int32_t slotIndexOf(int page, int offset) {
  return int32_t(page) * kSlotsPerPage + offset / kSlotBytes;
}
constexpr int slotPageOf(int32_t slot) { return int(slot / kSlotsPerPage); }
constexpr int slotOffsetOf(int32_t slot) { return int(slot % kSlotsPerPage) * kSlotBytes; }
constexpr int32_t linearPositionOf(int page, int offset) {
  return int32_t(page) * kStorePageBytes + offset;
}

// ---------------------------------------------------------------------------
// Store layout block (6510 bytes, carried by the application file)
//
// The store keeps the block as read; the fields it owns (directory,
// counters, styles) and those of `sheet` are taken out on load and written
// back over the kept bytes on save. The other named fields belong to other
// modules, which read and write them in the kept block through
// layoutWord / setLayoutWord / layoutReal with these offsets.

constexpr int kLayoutBlockBytes = 6510;

enum LayoutOffset : int {
  kLayoutRangeNameCount = 0,
  kLayoutColumnStartPage = 2,          // 801 words
  kLayoutColumnStartOffset = 1604,     // 801 words
  kLayoutKeptWord = 3206,
  kLayoutGraphNameCount = 3208,
  kLayoutStyleCount = 3210,
  kLayoutAttrWords = 3212,             // 256 words
  kLayoutStyleWords = 3724,            // 256 words
  kLayoutNumberWords = 4236,           // 256 words
  kLayoutLastColumnInUse = 4748,
  kLayoutLastRowInUse = 4750,
  kLayoutCurrentWindow = 4752,         // 1 or 2
  kLayoutCellPointerColumn = 4754,
  kLayoutCellPointerRow = 4756,
  kLayoutWindowDefaultAttr = 4758,     // 3 words, per window 0..2
  kLayoutWindowDefaultStyle = 4764,    // 3 words
  kLayoutWindowDefaultNumber = 4770,   // 3 words
  kLayoutRecalcAutomatic = 5378,       // 1 automatic, 0 manual
  kLayoutColumnWidths = 5386,          // 256 words, columns 1..256
  kLayoutDefaultColumnWidth = 5906,    // 3 words, per window
  kLayoutFixedRows = 5980,
  kLayoutSaveScope = 5986,
  kLayoutDefaultLabelPrefix = 5990,
  kLayoutDataTableCount = 6172,        // 1..10
  kLayoutCurrentDataTable = 6174,      // 0 none
  kLayoutDataTableFirstColumn = 6178,  // 11 words each, entries 1..10
  kLayoutDataTableFirstRow = 6200,
  kLayoutDataTableKind = 6222,
  kLayoutDataTableLastColumn = 6244,
  kLayoutDataTableLastRow = 6266,
  kLayoutDataTableInputCells = 6308,   // 4 words
  kLayoutSortKeys = 6316,              // 4 words
  kLayoutFillStart = 6324,             // 8-byte real
  kLayoutFillStop = 6332,              // 8-byte real
  kLayoutFillStep = 6340,              // 8-byte real
  kLayoutRegressionIntercept = 6348,
  kLayoutSortRange = 6358,             // each range: 4 words
  kLayoutFillRange = 6366,
  kLayoutDistributionValues = 6374,
  kLayoutDistributionBins = 6382,
  kLayoutParseInput = 6390,
  kLayoutParseOutput = 6398,
  kLayoutRegressionY = 6406,
  kLayoutRegressionX = 6414,
  kLayoutRegressionOutput = 6422,
  kLayoutInvertInput = 6430,
  kLayoutInvertOutput = 6438,
  kLayoutMultiplyFirst = 6446,
  kLayoutMultiplySecond = 6454,
  kLayoutMultiplyOutput = 6462,
  kLayoutQueryCriteria = 6470,
  kLayoutQueryOutput = 6478,
  kLayoutQueryInput = 6486,
  kLayoutLastQueryCommand = 6494,
  kLayoutCombineMode = 6496,
  kLayoutLinkLastRow = 6498,
};

// Takes the directory, counters, style table and the `sheet` values out of
// a block as read (which is kept for the unnamed bytes). False, with the
// store unchanged, for a damaged directory (entries out of order, an
// offset that is no slot, a page past the store's limit) or counters out
// of range. Pages are not created here: see storeEnsurePages.
bool loadLayoutBlock(const uint8_t* block);
// Writes the kept block with the current directory, counters, styles and
// `sheet` values over it. With `withoutHelpTables` the directory is the
// one the store would have if store columns 257 and 258 were empty, as the
// application file wants it (the skeleton is then written without them).
void saveLayoutBlock(uint8_t* out, bool withoutHelpTables = true);

// Words and reals of the kept block; an offset outside the block reads 0
// and writes nothing.
int16_t layoutWord(int offset);
void setLayoutWord(int offset, int16_t value);
double layoutReal(int offset);
void setLayoutReal(int offset, double value);

// ---------------------------------------------------------------------------
// The store record

// The worksheet cells (store columns 1..256) whose value the store's
// writers changed since the list was last cleared: setHeader (unless only
// bits no formula reads change: protection, pointer stop, the style, a
// plain label's display marks), setLong, setReal, setCurrentContent,
// setCellText, created and deleted cells.
// Up to kListedWrites cells; more, a label run written, or rows shifted
// make it overflow. The formula engine compares it with the cells it was
// told of as changed, so that it knows when a cell changed behind its
// back, and pauses it while it stores its own results.
constexpr int kListedWrites = 31;
struct WorksheetWrites {
  uint32_t total;            // writes listed since the store started (never cleared)
  int count;                 // cells in `cells`
  bool overflowed;
  int paused;                // > 0: nothing is listed
  uint32_t cells[kListedWrites];   // column - 1 in the high half, the row in the low
};

struct CellStore {
  // Column directory: start page and offset of each store column 0..800.
  int16_t columnStartPage[kDirectoryEntries];
  int16_t columnStartOffset[kDirectoryEntries];
  int16_t rangeNameCount;
  int16_t graphNameCount;
  int16_t styleCount;                   // highest used index; -1: empty
  uint16_t attrWord[kStyleTableSize];
  uint16_t styleWord[kStyleTableSize];
  uint16_t numberWord[kStyleTableSize];
  uint8_t layoutBlock[kLayoutBlockBytes];   // as read; unknown bytes kept

  int storePages;                       // store pages that exist (0..storePages-1)

  // Current record: offset -1 after a failed lookup.
  int currentPage;
  int currentOffset;
  CellRecord* current;                  // nullptr when none
  CellHeader currentHeader;             // copy taken when it became current
  int currentColumn;                    // store column of the current position
  // Where a record for the cell of the last failed findCell would go.
  int insertPage;
  int insertOffset;

  // Text page ring: its first and last page, the page to try first, the
  // page count.
  int firstTextPage;                    // buffer number; -1 none
  int lastTextPage;
  int textPageHint;
  int textPageCount;

  // Shared text area (later also the formula engine's code block area).
  int sharedBlock;                      // buffer number; -1 none
  int sharedFill;                       // next free byte in it

  int readOnly;                         // lookups mark nothing modified while > 0
  WorksheetWrites writes;
};
extern CellStore store;

// Called back by the store; null entries are skipped. `unresolve` runs
// before the first change to a worksheet column by createCells or
// deleteCells (the formula engine sets it).
struct StoreHooks {
  void (*unresolve)();
};
extern StoreHooks storeHooks;

// The empty store for a started virtual memory: directory zeroed, no
// styles, counters 0, one store page, one text page, one shared text
// block; installs the range name source. storeHooks stay as set. False
// when a buffer cannot be had (error reported).
bool storeStart();
// Forgets everything without calling the virtual memory (its buffers are
// the virtual memory's to drop); for tests and restart before vmStart.
void storeReset();

// Lists a write of the worksheet cell (columns outside 1..256 are not
// listed), or of every cell of the rectangle; clears the list.
void listWorksheetWrite(int column, int row);
void listWorksheetWrites(int firstColumn, int firstRow, int lastColumn, int lastRow);
void overflowWorksheetWrites();
void clearWorksheetWrites();

// Read-only mode: a counting pass raises the counter by 4, a read-only
// buffer access by 1.
constexpr int kCountingPass = 4;
void raiseReadOnly(int amount = kCountingPass);
void lowerReadOnly(int amount = kCountingPass);

// ---------------------------------------------------------------------------
// Current record

// Exact lookup in store column 0..798; a run covering the row is found.
// Not found: current offset -1, insertion position set.
bool findCell(int column, int row);
// Positions on the first record of the column at or after the row (a run
// that covers the row counts); false when there is none.
bool seekCell(int column, int row);
// The next record of the same column; false at the column's end.
bool nextInColumn();

// Write into the current record; false when there is none. setHeader also
// refreshes store.currentHeader. A header whose text lies elsewhere than
// the old one's (no text, inline or chunks, run, shared text) frees the
// old chunks and clears the payload, so that a number's bytes are never
// read as a text reference and a label's chunks are not lost.
bool setHeader(CellHeader header);
bool setLong(int32_t value);
bool setReal(double value);
// Writes the header bits `mask` and the 8-byte payload of `from` into the
// current record, keeping its other header bits; nothing is freed or
// allocated, so a label's text goes with its payload (the sort exchanges
// the contents of existing records this way). False when there is none.
bool setCurrentContent(const CellRecord& from, CellHeader mask);

// The current label's text (a run's text without its count); false when
// the current record is no label or its text cannot be read.
bool cellText(std::string* text);
// Stores the text of the current label record (header already set): runs
// get `runCount` (0: no run) and 2 more in the length word; shared-text
// plain labels go to the shared text area; others inline or in chunks.
// A count on a plain label makes it a run; a run given 0 keeps its count.
// Frees the old chunks first. False on failure (error 5 reported when no
// text page can be had); the cell then holds an empty text.
bool setCellText(std::string_view text, int runCount = 0);
// The text of any label record; false when it is no label or damaged.
bool recordText(const CellRecord& record, std::string* text);

// ---------------------------------------------------------------------------
// Blocks of cells (store columns 0..798, rows >= 1, first <= last)

// A record with `header`, the row and a zero payload for every cell of the
// rectangle that has none (a row covered by a run is present). Existing
// records are not touched.
bool createCells(int firstColumn, int firstRow, int lastColumn, int lastRow, CellHeader header);
// Removes every record whose row lies in the rectangle (chunk texts freed);
// a run that starts inside and ends below keeps its rows below.
bool deleteCells(int firstColumn, int firstRow, int lastColumn, int lastRow);
// Rows first..last were inserted into the column: records at or below
// `first` move down, a run reaching row `first` grows.
bool shiftRowsDown(int column, int first, int last);
// Rows first..last were deleted (their records removed before): records
// below move up, a run reaching into them is cut.
bool shiftRowsUp(int column, int first, int last);
// Makes the cell at `row` of the run covering it a record of its own,
// holding a placeholder label; the caller overwrites it. False when no run
// covers the cell. Leaves the single cell current.
bool splitRun(int column, int row);

// The style index of the combination, added when new; compacts the table
// when full. -1 after error 9.
int internStyle(uint16_t attrWord, uint16_t styleWord, uint16_t numberWord);

// ---------------------------------------------------------------------------
// Walks (iterator records: start, then next until false). Records must not
// be created or deleted during a walk; values may be written.

// Every address of the range, row after row from the first corner's row
// towards the second's, each row column after column the same way, with a
// findCell for each (found tells the result).
struct RangeVisit {
  CellRange range;
  int column, row;       // the address just visited
  bool found;
  bool started, done;
};
void visitRangeStart(RangeVisit& visit, const CellRange& range);
bool visitRangeNext(RangeVisit& visit);

// Only the existing records of the range, column after column from the
// leftmost, each downward from the upper row; each becomes current. A run
// is visited once, at its first row (which may lie above the range).
struct RecordVisit {
  int firstColumn, lastColumn, firstRow, lastRow;
  int column, row;       // the record just visited (row of the record)
  int32_t slot;          // its slot; the walk goes on from here
  bool started, done;
};
void visitRecordsStart(RecordVisit& visit, const CellRange& range);
bool visitRecordsNext(RecordVisit& visit);

// The same records for a reader that needs only headers and payloads (the
// aggregate functions): spans of consecutive records inside one store
// page, column after column. Nothing becomes current and no page is
// marked modified; a span's pointer holds until the next store call.
// `hintSlot`, when not negative, is a slot of the first column at or
// above the first record wanted (an earlier visit's start, while the
// store's layout is unchanged): the start is looked for from there.
struct RecordSpanVisit {
  int firstColumn, lastColumn, firstRow, lastRow;
  int column;
  int32_t slot, columnEnd;   // the next slot of the column and its end
  int32_t firstSlot;         // where the first column's records began
  int32_t hintSlot;
  bool done;
};
void visitRecordSpansStart(RecordSpanVisit& visit, const CellRange& range, int32_t hintSlot = -1);
bool visitRecordSpansNext(RecordSpanVisit& visit, const CellRecord** records, int* count);

// Every record of the worksheet (store columns 1..256) in store order, for
// the cell dump; each becomes current (reached read-only: a write goes
// through setReal and the others as usual).
struct WorksheetCellVisit {
  int column, row;
  CellRecord record;     // a copy: it stays readable whatever is mapped next
  int32_t slot;
  bool started, done;
};
void visitWorksheetCellsStart(WorksheetCellVisit& visit);
bool visitWorksheetCellsNext(WorksheetCellVisit& visit);

// Every record of store columns 0..798 in slot order, for the save. With
// `withoutHelpTables` columns 257 and 258 are skipped and savedSlot counts
// only the records written.
struct SlotVisit {
  bool withoutHelpTables;
  int column;
  int32_t slot;          // slot index in the store
  int32_t savedSlot;     // slot index in the saved skeleton
  CellRecord record;     // a copy: recordText(visit.record, ...) reads its text
  bool started, done;
};
void visitSlotsStart(SlotVisit& visit, bool withoutHelpTables = true);
bool visitSlotsNext(SlotVisit& visit);

// ---------------------------------------------------------------------------
// Cell values for the dump and for readers that want a value

enum class CellValueKind : uint8_t { kReal, kLong, kLabel, kPlainLabel, kEmpty, kErr, kNa };
struct CellValue {
  CellValueKind kind = CellValueKind::kEmpty;
  double real = 0;
  int32_t integer = 0;
  std::string text;      // labels
};
CellValue cellValueOf(const CellRecord& record);
// The current record's value; kind kEmpty with no current record.
CellValue currentCellValue();

// ---------------------------------------------------------------------------
// Loading the skeleton and texts (the application file)

// Creates store pages until page `lastPage` exists. False (error reported)
// when a page cannot be had.
bool storeEnsurePages(int lastPage);
// The slot at (page, offset) of an existing page; nullptr for a position
// that is no slot. Writable access marks the page modified. The pointer
// lasts until the next call that may map another buffer.
CellRecord* storeSlotPointer(int page, int offset, bool writable);
// The record at a slot whose page is resident, read straight from the
// virtual memory's table with no call, for the formula engine, which
// reaches a record by its handle once per reference and result; nullptr
// for a slot past the store's pages or on a page that is not resident,
// where the caller goes through storeSlotPointer. A resident page is
// never paged out and storePageForWrite marks none, so the pointer serves
// reading and writing alike, until the next call that may move records.
inline CellRecord* residentSlotRecord(int32_t slot) {
  if (slot < 0) return nullptr;
  // Unsigned: the division by the page's slot count becomes a multiply.
  uint32_t index = uint32_t(slot);
  uint32_t page = index / uint32_t(kSlotsPerPage);
  if (page >= uint32_t(store.storePages)) return nullptr;
  const BufferEntry& entry = vmTable[page];
  if (!(entry.flags & kBufferResident) || entry.address == nullptr) return nullptr;
  uint32_t offset = (index - page * uint32_t(kSlotsPerPage)) * uint32_t(kSlotBytes);
  return reinterpret_cast<CellRecord*>(entry.address + offset);
}
// Writes header and row of the slot with that index (payload zeroed).
bool writeSkeletonRecord(int32_t slot, CellHeader header, int16_t row);
// The same for `n` whole records from `slot` on, a page at a time.
bool writeSkeletonRecords(int32_t slot, const CellRecord* records, int32_t n);
// The slot index of a store column's start and of the sequence's end.
int32_t columnStartSlot(int column);
int32_t storeEndSlot();
// The text of the label at (page, offset); for a run, runCount is its row
// count (the skeleton carries none). Makes that slot current.
bool setTextAtSlot(int page, int offset, std::string_view text, int runCount);

// ---------------------------------------------------------------------------
// Text storage details (for tests and status figures)

// Appends to the shared text area; gives the text's offset and block.
bool sharedTextAppend(std::string_view text, uint16_t* offset, uint16_t* block);
// Free slots, capacity and next page of a text page; false when `page` is
// not one of the ring.
struct TextPageInfo {
  int freeSlots, capacity, next, firstFree;
};
bool textPageInfo(int page, TextPageInfo* info);

// ---------------------------------------------------------------------------
// Name tables (range names in store column 798, graph names in 797)
//
// Rows 1..count in ascending byte order of the upper-cased name. A row
// that should exist and is missing reports error 7; a table that would
// pass 32766 names reports error 8.

// The row of the name, or minus its insertion row (as findRangeName).
int findGraphName(std::string_view name);
// Add or replace: gives the row of the name, 0 on failure.
int addRangeName(std::string_view name, const CellRange& range);
bool removeRangeName(std::string_view name);
// The graph record is kGraphRecordBytes bytes (a shorter one is padded
// with zeros).
int addGraphName(std::string_view name, std::string_view graphRecord);
bool removeGraphName(std::string_view name);
// Entry text of table row `row` (1-based); false (error 7) when missing.
bool rangeNameEntryText(int row, std::string* text);
bool graphNameEntry(int row, std::string* name, std::string* graphRecord);

// The source that model.h's findRangeName reads; storeStart installs it.
extern const RangeNameSource storeRangeNames;

// ---------------------------------------------------------------------------
// Consistency check for tests and after loading: directory in order, rows
// ascending in every column, no run overlapping the next record, text
// references inside their pages. False with a description on the first
// problem.
bool storeCheck(std::string* problem);

// ---------------------------------------------------------------------------
// Shared by the store's own files (cellfunc.cpp, cellblocks.cpp,
// textstore.cpp, styles.cpp, names.cpp, layout.cpp); other modules use the
// interface above.

constexpr int kFirstRow = 1;
constexpr int kLastRecordRow = 32767;

// Page memory: resident pages straight from the table, others through the
// virtual memory (reads never mark a page modified). nullptr for a page
// that does not exist or cannot be reached.
uint8_t* storePageForRead(int page);
uint8_t* storePageForWrite(int page);
// Copies of single slots; false when the slot cannot be reached.
bool storeGetRecord(int32_t slot, CellRecord* record);
bool storePutRecord(int32_t slot, const CellRecord& record);
// Moves `count` slots from `from` to `to` (regions may overlap).
bool storeMoveSlots(int32_t from, int32_t to, int32_t count);
// Store pages for every slot below `endSlot`.
bool storeEnsureSlots(int32_t endSlot);
void setColumnStartSlot(int column, int32_t slot);
// The first slot of [first, end) whose record's row is at least `row`.
int32_t storeLowerBound(int32_t first, int32_t end, int row);
// The last row a record covers (a run's first row + count - 1).
int recordEndRow(const CellRecord& record);

// Current record bookkeeping.
bool storeMakeCurrent(int32_t slot, int column);
void storeClearCurrent();
// The current record, writable; nullptr when none.
CellRecord* storeCurrentForWrite();
// Lists a write of the current record (`record`: its content now).
void storeListCurrentWrite(const CellRecord& record);
// Runs the unresolve hook when the columns touch the worksheet.
void storeUnresolveFor(int firstColumn, int lastColumn);

// Text storage on record copies. storeRecordText writes the text into a
// record whose old text is gone (freed or never there), by the layout its
// header gives (runCount for a run); storeFreeRecordText gives its chunks
// back. storeRunToPlain turns a run record into a plain label with the
// same text.
bool storeRecordText(CellRecord& record, std::string_view text, int runCount);
void storeFreeRecordText(const CellRecord& record);
bool storeRunToPlain(CellRecord& record);
// Whether a header's text lies in chunks, shared text, inline or nowhere:
// records whose class changes lose their old text.
int storeTextClass(CellHeader header);
void storeTextReset();
bool storeTextStart();
bool storeIsTextPage(int buffer);
