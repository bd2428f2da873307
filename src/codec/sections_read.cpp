// Reading the application file's sections.
//
// Every count and length read from the file is checked against the
// source's size (or bounded by its 16-bit width) before anything is
// allocated for it.
#include "codec/sections.h"

#include <algorithm>

#include "store/cellfunc.h"

namespace {

// Reads the sections of an application file, or of its companion, from a SectionSource and reports
// each attempt as a SectionResult. readTrailer finds the base (B), readDirectory turns the bytes
// there into offsets, and the section readers take positions made from them. Plain records come
// through readAt. Packed sections come through a StreamIn that is started, read and finished, and
// finishing it gives the position where the next section begins. The readers of whole sections,
// such as the title screen, fill a local value and move it to the caller's output after the last
// check, so a failure leaves that output as it was.
constexpr SectionResult kOk{};

SectionResult damaged(const char* reason) { return SectionResult{SectionStatus::kDamaged, reason}; }

// A read that did not complete: the file failed, or the bytes end early.
SectionResult readFailure(ReadOutcome outcome, const char* reason) {
  return SectionResult{outcome == ReadOutcome::kError ? SectionStatus::kReadError : SectionStatus::kDamaged, reason};
}

// A stream call tells only that it failed, so the stream is asked afterwards whether its file was
// the cause. If not, the bytes themselves are at fault.
SectionResult streamFailure(const StreamIn* in, const char* reason) {
  return SectionResult{streamFileFailed(in) ? SectionStatus::kReadError : SectionStatus::kDamaged, reason};
}

// Whether the bytes from `start` to `end` can hold a stream that gives
// `bytes` bytes. No stream of this coder gives more than about 1100 bytes
// for each byte it takes (a run of one byte, the dictionary cleared as
// rarely as it can be); anything beyond that cannot be in the file.
bool streamCanHold(long long start, long long end, size_t bytes) {
  // Set well above the 1100 or so that is possible, so that the estimate need not be exact. With
  // 100 bytes of room, up to 204800 bytes are accepted.
  constexpr long long kMostBytesPerStreamByte = 2048;
  // A start past the end makes this negative, and the test against kLzwGroupBytes then refuses it.
  long long room = end - start;
  return room >= kLzwGroupBytes && static_cast<long long>(bytes) <= room * kMostBytesPerStreamByte;
}

}  // namespace

// ---- the trailer, the directory and the companion -----------------------------

SectionResult readTrailer(const SectionSource& source, long long* base) {
  // One result serves all three tests below: a file too short, a read that fails and a wrong magic
  // number cannot be told apart by the caller.
  constexpr SectionResult kNotApplication{SectionStatus::kNotApplication, "not an application file"};
  uint8_t trailer[kTrailerBytes];
  // The size is tested first, since a shorter file would make the position of the read negative.
  if (source.size < kTrailerBytes ||
      readAt(source, source.size - kTrailerBytes, trailer, sizeof trailer) != ReadOutcome::kOk ||
      getUint32(trailer + 4) != kApplicationMagic)
    return kNotApplication;
  // The trailer stores the distance from B to its own first byte, plus one. Its 8 bytes less that
  // one leave the 7. With B at 1000 and the trailer at 5000, the file has 5008 bytes and the word
  // is 4001: 5008 - 4001 - 7 gives 1000.
  long long at = source.size - static_cast<long long>(getInt32(trailer)) - 7;
  // Too large a distance puts B before the start of the file. One too small puts it too near the
  // end, which readDirectory finds.
  if (at < 0) return damaged("the trailer is damaged");
  *base = at;
  return kOk;
}

SectionResult readDirectory(const SectionSource& source, long long base, AppDirectory* directory) {
  constexpr const char* kReason = "the trailer is damaged";
  uint8_t bytes[kDirectoryBytes];
  // The directory must end before the trailer begins, so the two can never share bytes.
  if (base < 0 || base + kDirectoryBytes > source.size - kTrailerBytes) return damaged(kReason);
  ReadOutcome outcome = readAt(source, base, bytes, sizeof bytes);
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, kReason);
  *directory = unpackDirectory(bytes);
  return kOk;
}

SectionResult readCompanionName(const SectionSource& source, long long at, std::string* name) {
  constexpr const char* kReason = "the companion's name is damaged";
  uint8_t lengthWord[2];
  if (at < 0 || at + 2 > source.size - kTrailerBytes) return damaged(kReason);
  ReadOutcome outcome = readAt(source, at, lengthWord, 2);
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, kReason);
  int16_t n = getInt16(lengthWord);
  // The length is a signed word. A negative one must be refused before the cast to size_t below,
  // which would turn it into a huge size.
  if (n < 0 || n > kMaxCompanionName) return damaged(kReason);
  // A name cut off by the end of the file is no name.
  if (at + 2 + n > source.size) return damaged(kReason);
  std::string text(static_cast<size_t>(n), '\0');
  outcome = readAt(source, at + 2, text.data(), text.size());
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, kReason);
  *name = std::move(text);
  return kOk;
}

SectionResult readCompanionHeader(const SectionSource& source, AppDirectory* directory) {
  uint8_t head[kCompanionHeaderBytes];
  uint8_t tail[4];
  // The order matters: the size test makes both positions valid, and the head is looked at only
  // once it has been read. A settings offset of zero is refused, because zero in a directory says
  // that the settings are in another file.
  bool valid = source.size >= kCompanionHeaderBytes + 4 && readAt(source, source.size - 4, tail, 4) == ReadOutcome::kOk &&
               getUint32(tail) == kCompanionMagic && readAt(source, 0, head, sizeof head) == ReadOutcome::kOk &&
               getInt32(head) != 0;
  if (!valid) return SectionResult{SectionStatus::kNotApplication, "not a companion file"};
  *directory = AppDirectory{};
  // A companion stores only these three offsets. The other fields keep the values of a fresh
  // AppDirectory.
  directory->settingsOffset = getInt32(head);
  directory->menuOffset = getInt32(head + 4);
  directory->menuStateOffset = getInt32(head + 8);
  return kOk;
}

// ---- the add-in list ------------------------------------------------------------

SectionResult readAddInList(const SectionSource& source, const AppDirectory& directory, long long base,
                            std::vector<uint8_t>* records) {
  constexpr const char* kReason = "the add-in list is damaged";
  long long at = directory.addInOffset;
  // Distances compare file positions: the add-in offset is one already,
  // the formula offset counts from B.
  if (base + directory.formulaOffset - at <= kAddInListMinimum) {
    // Too little room before the formula list means that there is no add-in list. That is a
    // success with no records, not damage.
    records->clear();
    return kOk;
  }
  uint8_t countWord[2];
  // A negative offset only makes the distance above larger, so it gets past that test and has to
  // be refused here.
  if (at < 0) return damaged(kReason);
  ReadOutcome outcome = readAt(source, at, countWord, 2);
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, kReason);
  int16_t count = getInt16(countWord);
  long long bytes = static_cast<long long>(count) * kAddInRecordBytes;
  // A negative count ends here, before `bytes` is used as a size. For any other count the whole
  // list must fit in the file before memory is taken for it.
  if (count < 0 || at + kAddInCountBytes + bytes > source.size) return damaged(kReason);
  std::vector<uint8_t> list(static_cast<size_t>(bytes));
  outcome = readAt(source, at + kAddInCountBytes, list.data(), list.size());
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, kReason);
  *records = std::move(list);
  return kOk;
}

// ---- the streams ---------------------------------------------------------------------

SectionResult finishSectionStream(StreamIn* in, const char* reason, long long* end) {
  // A negative value means that the stream did not finish properly; any other is the position just
  // after it. A caller with nothing more to read behind the stream can pass null for `end`.
  long long after = streamFinish(in);
  if (after < 0) return streamFailure(in, reason);
  if (end) *end = after;
  return kOk;
}

// Reads column, row, code length and code, over and over, until a row is negative. The number of
// formulas is stored nowhere, so that end pair is the one way out of the loop that leads to
// success.
SectionResult readFormulaList(StreamIn* in, const SectionSource& source, long long at, FormulaRecords* records,
                              long long storedBytes) {
  constexpr const char* kReason = "the formula list is damaged";
  streamStart(in, source, at);
  FormulaRecords list;
  // The caller's figure is capped by the bytes there are from `at` on, so too large a value does
  // not reserve more than the file could justify.
  list.reserveForStream(std::min(storedBytes, source.size - at));
  for (;;) {
    // Column, row and the code's length in one read.
    uint8_t head[6];
    // Only column and row are read here. The end pair (0, -1) has no length word after it, so
    // asking for six bytes at once would fail on the end of a good list.
    if (!streamRead(in, head, 4)) return streamFailure(in, kReason);
    int16_t column = getInt16(head), row = getInt16(head + 2);
    if (row < 0) break;
    // This must come after the test for the end, whose column 0 would be refused here.
    if (column < 1 || column > kLastSheetColumn || row < 1 || row > kLastSheetRow) return damaged(kReason);
    if (!streamRead(in, head + 4, 2)) return streamFailure(in, kReason);
    int16_t length = getInt16(head + 4);
    if (length < 0) return streamFailure(in, kReason);
    // append makes room in the list and returns the place for the code, so the stream fills it
    // directly. If the read fails, the local list is dropped with its unfinished entry.
    if (!streamRead(in, list.append(column, row, size_t(length)), size_t(length))) return streamFailure(in, kReason);
  }
  SectionResult r = finishSectionStream(in, kReason);
  if (r) *records = std::move(list);
  return r;
}

// The flat reader above does all the checking. This one then gives each code a vector of its own,
// and clears the caller's records only when the whole list was good.
SectionResult readFormulaList(StreamIn* in, const SectionSource& source, long long at,
                              std::vector<FormulaRecord>* records) {
  FormulaRecords flat;
  SectionResult r = readFormulaList(in, source, at, &flat);
  if (!r) return r;
  records->clear();
  for (FormulaUnit unit : flat)
    records->push_back(FormulaRecord{unit.column, unit.row, std::vector<uint8_t>(unit.code.begin(), unit.code.end())});
  return r;
}

// The number of lines is set by the TitleScreen type and not by the file, so the stream is
// finished right after the last of them.
SectionResult readTitleScreen(StreamIn* in, const SectionSource& source, long long at, TitleScreen* title,
                              long long* end) {
  constexpr const char* kReason = "the title screen is damaged";
  streamStart(in, source, at);
  TitleScreen lines;
  for (auto& line : lines.lines)
    if (!streamString(in, &line)) return streamFailure(in, kReason);
  SectionResult r = finishSectionStream(in, kReason, end);
  if (r) *title = std::move(lines);
  return r;
}

// The block comes first and has a fixed size. The texts follow in the order of layoutText's index,
// with no count in the stream, so that order is part of the format.
SectionResult readLayoutStream(StreamIn* in, const SectionSource& source, long long at, LayoutTextLength length,
                               std::vector<uint8_t>* block, LayoutTexts* texts, long long* end) {
  constexpr const char* kBlock = "the layout block is damaged";
  constexpr const char* kTexts = "the layout texts are damaged";
  streamStart(in, source, at);
  std::vector<uint8_t> bytes(kLayoutBlockBytes);
  if (!streamRead(in, bytes.data(), bytes.size())) return streamFailure(in, kBlock);
  LayoutTexts read;
  for (int i = 0; i < kLayoutTextCount; ++i) {
    // 32767 is the largest length a signed 16-bit word can hold, so kWhole cuts nothing off.
    // Otherwise each text has its own limit.
    size_t keep = length == LayoutTextLength::kWhole ? 32767 : static_cast<size_t>(kLayoutTextLimits[i]);
    if (!streamString(in, &layoutText(read, i), keep)) return streamFailure(in, kTexts);
  }
  SectionResult r = finishSectionStream(in, kBlock, end);
  if (!r) return r;
  *block = std::move(bytes);
  *texts = std::move(read);
  return kOk;
}

// After this, readSkeletonRecords may be called as often as needed, since the stream keeps its
// place between calls. finishSectionStream must close it.
void startSkeleton(StreamIn* in, const SectionSource& source, long long at) { streamStart(in, source, at); }

SectionResult readSkeletonRecords(StreamIn* in, SkeletonRecord* records, size_t n) {
  // The batch keeps the buffer on the stack small whatever n is: 2500 records are read as 1024,
  // 1024 and 452.
  constexpr size_t kBatch = 1024;
  uint8_t bytes[kBatch * kSkeletonRecordBytes];
  for (size_t done = 0; done < n;) {
    size_t count = std::min(kBatch, n - done);
    if (!streamRead(in, bytes, count * kSkeletonRecordBytes)) return streamFailure(in, "the record skeleton is damaged");
    for (size_t i = 0; i < count; ++i, ++done) {
      const uint8_t* r = bytes + i * kSkeletonRecordBytes;
      // A record holds its header and its row but not its store column. The column follows from
      // the record's place in the sequence and the column starts in the layout block.
      records[done] = SkeletonRecord{getUint16(r), getInt16(r + 2)};
    }
  }
  return kOk;
}

// After this, read a slot and then its body, in turn, until a slot has `end` set; then call
// finishSectionStream. No body follows the end slot.
void startLabelTexts(StreamIn* in, const SectionSource& source, long long at) { streamStart(in, source, at); }

// The offset alone decides whether this is the end. The writer puts -1 in both words, but the page
// is not looked at.
SectionResult readLabelTextSlot(StreamIn* in, LabelTextSlot* slot) {
  int16_t page = 0, offset = 0;
  if (!streamInt16(in, &page) || !streamInt16(in, &offset)) return streamFailure(in, "the label texts are damaged");
  *slot = LabelTextSlot{page, offset, offset < 0};
  return kOk;
}

// `run` must come from the record's header, because nothing in the stream tells whether a row
// count stands before the text. A wrong value would put this text and the ones after it out of
// step.
SectionResult readLabelTextBody(StreamIn* in, bool run, int16_t* rows, std::string* text) {
  constexpr const char* kReason = "the label texts are damaged";
  *rows = 0;
  if (run) {
    if (!streamInt16(in, rows)) return streamFailure(in, kReason);
    // A run covers at least one row, so zero is damage as much as a negative count. Without a run,
    // *rows stays 0.
    if (*rows < 1) return damaged(kReason);
  }
  if (!streamString(in, text)) return streamFailure(in, kReason);
  return kOk;
}

// Texts in the formula code columns are among those left out; those records can be made again from
// the formulas.
bool labelTextSaved(int column) {
  return column != kHelpIndexColumn && column != kHelpIndexColumn2 &&
         !(column >= kFormulaCodeColumnFirst && column <= kFormulaCodeColumnLast) && column != kUnsavedTableColumn;
}

// ---- the settings block --------------------------------------------------------------

SectionResult readSettingsBlock(const SectionSource& source, long long at, ApplicationSettings* settings,
                                int* lengthInFile) {
  constexpr const char* kReason = "the settings block is damaged";
  uint8_t lengthWord[2];
  if (at < 0) return damaged(kReason);
  ReadOutcome outcome = readAt(source, at, lengthWord, 2);
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, kReason);
  int16_t n = getInt16(lengthWord);
  // The length counts its own two bytes. That is why the limit is measured from `at`, and why the
  // block is read from `at` again with the length word in it.
  if (n < kSettingsMinBytes || n > kSettingsMaxBytes || at + n > source.size) return damaged(kReason);
  std::vector<uint8_t> block(static_cast<size_t>(n));
  outcome = readAt(source, at, block.data(), block.size());
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, kReason);
  ApplicationSettings read;
  if (!settingsFromFile(&read, block.data(), block.size())) return damaged(kReason);
  *settings = std::move(read);
  *lengthInFile = n;
  return kOk;
}

// ---- the menu and message section ------------------------------------------------------

SectionResult readMenuSectionHeader(const SectionSource& source, long long at, MenuSectionHeader* header) {
  constexpr const char* kReason = "the menu section is damaged";
  uint8_t bytes[kMenuSectionHeaderBytes];
  if (at < 0) return damaged(kReason);
  ReadOutcome outcome = readAt(source, at, bytes, sizeof bytes);
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, kReason);
  MenuSectionHeader h{getInt16(bytes), getInt16(bytes + 2), getInt16(bytes + 4), getInt16(bytes + 6)};
  // Zero is allowed everywhere: lastItem is an index, so 0 still means one menu record, and the
  // other three are sizes. With negatives gone, readMenuSection can turn all four into size_t.
  if (h.lastItem < 0 || h.poolSize < 0 || h.residentCount < 0 || h.onFileCount < 0) return damaged(kReason);
  *header = h;
  return kOk;
}

// The header must be the one readMenuSectionHeader accepted at the same `at`. Behind it come a
// stream with the menu records and the text pool, then, not packed, the message index, the
// resident texts and the on-file texts.
SectionResult readMenuSection(StreamIn* in, const SectionSource& source, long long at,
                              const MenuSectionHeader& header, MenuSection* section) {
  constexpr const char* kMenus = "the menus are damaged";
  constexpr const char* kMessages = "the message table is damaged";
  // lastItem is the highest index, so a value of 9 means ten records.
  const size_t records = static_cast<size_t>(header.lastItem) + 1;
  const size_t entries = static_cast<size_t>(header.residentCount) + static_cast<size_t>(header.onFileCount);
  MenuSection read;
  read.header = header;
  read.start = at;
  read.menuBytes.resize(records * kMenuRecordBytes + static_cast<size_t>(header.poolSize));
  if (!streamCanHold(at + kMenuSectionHeaderBytes, source.size, read.menuBytes.size())) return damaged(kMenus);
  streamStart(in, source, at + kMenuSectionHeaderBytes);
  if (!streamRead(in, read.menuBytes.data(), read.menuBytes.size())) return streamFailure(in, kMenus);
  long long after = 0;
  // The stream's packed length is not stored, so only finishing it tells where the message index
  // starts.
  SectionResult r = finishSectionStream(in, kMenus, &after);
  if (!r) return r;

  size_t indexBytes = entries * kMessageIndexEntryBytes;
  size_t residentBytes = static_cast<size_t>(header.residentCount) * kMessageTextBytes;
  // Only the index and the resident texts must fit, as only they are loaded here. The on-file
  // texts just get their positions below, so whoever reads them must compare section.end with the
  // size or check each read.
  if (after + static_cast<long long>(indexBytes + residentBytes) > source.size) return damaged(kMessages);
  std::vector<uint8_t> index(indexBytes);
  ReadOutcome outcome = readAt(source, after, index.data(), index.size());
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, kMessages);
  read.residentPosition = after + static_cast<long long>(indexBytes);
  read.residentTexts.resize(residentBytes);
  outcome = readAt(source, read.residentPosition, read.residentTexts.data(), read.residentTexts.size());
  if (outcome != ReadOutcome::kOk) return readFailure(outcome, kMessages);
  read.index.resize(entries);
  for (size_t i = 0; i < entries; ++i) read.index[i] = unpackMessageIndexEntry(index.data() + i * kMessageIndexEntryBytes);
  read.onFilePosition = read.residentPosition + static_cast<long long>(residentBytes);
  read.end = read.onFilePosition + static_cast<long long>(header.onFileCount) * kMessageTextBytes;
  *section = std::move(read);
  return kOk;
}

// An offset counts from the start of its own group: with onFilePosition at 9000, an on-file entry
// with offset 160 lies at 9160. The result is not compared with the file's size, so callers must
// check the outcome of their read.
long long menuMessagePosition(const MenuSection& section, const MessageIndexEntry& entry) {
  return (entry.state == kMessageResident ? section.residentPosition : section.onFilePosition) + entry.offset;
}

// ---- the menu state string ---------------------------------------------------------------

SectionResult readMenuState(StreamIn* in, const SectionSource& source, long long at, std::string* state) {
  constexpr const char* kReason = "the menu state is damaged";
  if (at < 0) return damaged(kReason);
  streamStart(in, source, at);
  // The text goes straight into *state, which may therefore have changed even when the result is a
  // failure. Test the result before using it.
  if (!streamString(in, state)) return streamFailure(in, kReason);
  return finishSectionStream(in, kReason);
}
