// The application builder.
#include "compiler/builder.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "codec/sections.h"
#include "functions/addins.h"
#include "platform/files.h"
#include "platform/save.h"
#include "store/cellfunc.h"

namespace {

// Largest row an int16_t can hold. CellSpec::row is of that type, so the limit matters mainly for
// the end of a run, which is worked out in int.
constexpr int kMaxTableRow = 32767;

// Changes the ASCII letters a to z and leaves other bytes as they are, so the result does not
// depend on the locale. Range and graph names pass through here before sorting, which makes
// "Total" and "TOTAL" count as duplicates.
std::string upperCased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// `offset` is in bytes, not words, and is not checked here: offset + 2 must stay within the block.
void putWord(std::vector<uint8_t>& block, int offset, int16_t value) {
  setInt16(block.data() + offset, value);
}

// Returns false so that a check can set the reason and leave in one statement. `error` must point
// to a string, since it is written without a test.
bool fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

std::string cellName(const CellSpec& c) {
  return "store column " + std::to_string(c.storeColumn) + " row " + std::to_string(c.row);
}

// Every record of the store, in store order: the given cells, the name
// tables and the formula code records.
bool collectRecords(const ApplicationDescription& d, std::vector<CellSpec>* out, std::string* error) {
  // Gathered locally and moved to *out at the very end, so a failed check leaves the caller's
  // vector as it was.
  std::vector<CellSpec> records;
  for (const CellSpec& c : d.cells) {
    if (c.storeColumn < 1 || c.storeColumn >= kEndStoreColumn || c.row < 1 || c.row > kMaxTableRow)
      return fail(error, cellName(c) + " lies outside the store");
    if (c.storeColumn == kHelpIndexColumn || c.storeColumn == kHelpIndexColumn2)
      return fail(error, cellName(c) + ": the help tables are built at run time, not saved");
    // Names get rows 1, 2, 3 and so on in their table, so a raw cell there could collide with
    // them. With an empty name list the table may be given as raw cells instead.
    if ((!d.rangeNames.empty() && c.storeColumn == kRangeNameTable) ||
        (!d.graphNames.empty() && c.storeColumn == kGraphNameTable))
      return fail(error, cellName(c) + " is in a name table that the names fill");
    // The run mark and runCount have to agree: the overlap check below and the text stream decide
    // by the mark whether the count means anything.
    if (isLabelRun(c.header) && c.runCount < 2) return fail(error, cellName(c) + ": a run covers two rows or more");
    if (!isLabelRun(c.header) && c.runCount != 0) return fail(error, cellName(c) + ": only a run has a row count");
    // The sum is done in int and cannot wrap. A run of 2 at row 32766 ends at 32767 and passes;
    // the same run at row 32767 would end at 32768 and is refused.
    if (isLabelRun(c.header) && c.row + c.runCount - 1 > kMaxTableRow)
      return fail(error, cellName(c) + ": the run ends below the last row");
    if (c.text.size() > 32767) return fail(error, cellName(c) + ": the text is too long");
    records.push_back(c);
  }

  // Works on a copy because the description is const. Upper-casing must come before the sort: it
  // brings equal names next to each other, so comparing with the one before finds every duplicate,
  // and the position after sorting gives the table row.
  std::vector<RangeNameSpec> names = d.rangeNames;
  for (auto& n : names) n.name = upperCased(n.name);
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0 && names[i].name == names[i - 1].name) return fail(error, "range name " + names[i].name + " twice");
    std::string text;
    if (!encodeRangeNameEntry(names[i].name, names[i].range, &text))
      return fail(error, "range name \"" + names[i].name + "\" cannot be stored");
    if (i + 1 > kMaxTableNames) return fail(error, "too many range names");
    records.push_back(CellSpec{kRangeNameTable, static_cast<int16_t>(i + 1), kKindPlainLabel, text, 0});
  }

  std::vector<GraphNameSpec> graphs = d.graphNames;
  for (auto& g : graphs) g.name = upperCased(g.name);
  std::sort(graphs.begin(), graphs.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (size_t i = 0; i < graphs.size(); ++i) {
    if (graphs[i].name.empty()) return fail(error, "a graph name is empty");
    if (i > 0 && graphs[i].name == graphs[i - 1].name) return fail(error, "graph name " + graphs[i].name + " twice");
    if (graphs[i].graphRecord.size() > kGraphRecordBytes) return fail(error, "graph " + graphs[i].name + ": record too long");
    if (i + 1 > kMaxTableNames) return fail(error, "too many graph names");
    // The name has no length or separator of its own. The record behind it is padded to exactly
    // kGraphRecordBytes, so the name's length is the text's length less that constant.
    std::string text = graphs[i].name + graphs[i].graphRecord;
    text.resize(graphs[i].name.size() + kGraphRecordBytes, '\0');
    records.push_back(CellSpec{kGraphNameTable, static_cast<int16_t>(i + 1), kKindPlainLabel, text, 0});
  }

  auto key = [](const CellSpec& c) { return std::pair<int, int>(c.storeColumn, c.row); };
  // A formula at column 3, row 10 gets a record in store column 539, row 10. The set holds the
  // places already taken, so a record given by hand stays and two formulas for one cell add one
  // record. formulaCodeColumn gets a column in range because buildApplication runs appendFormulas,
  // which checks it, before the worksheet is written.
  if (d.formulaCodeRecords) {
    std::set<std::pair<int, int>> present;
    for (const auto& c : records) present.insert(key(c));
    for (const FormulaRecord& f : d.formulas) {
      CellSpec code{static_cast<int16_t>(formulaCodeColumn(f.column)), f.row, kKindPlainLabel, {}, 0};
      if (present.insert(key(code)).second) records.push_back(code);
    }
  }

  // Order by store column, then row. A record's index in this order is its slot, on which the
  // directory, the skeleton and the label texts all rely. Being stable, the sort keeps two records
  // for one place in the order given, so the error below comes from the later one.
  std::stable_sort(records.begin(), records.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  for (size_t i = 1; i < records.size(); ++i) {
    const CellSpec& a = records[i - 1];
    const CellSpec& b = records[i];
    if (a.storeColumn != b.storeColumn) continue;
    // A run at row 5 with runCount 3 covers rows 5 to 7, so the next record in that column may
    // start at row 8 but not at 7. Comparing neighbours is enough because the rows ascend and each
    // earlier pair has already passed.
    int lastRow = a.row + (isLabelRun(a.header) ? a.runCount - 1 : 0);
    if (b.row <= lastRow) return fail(error, cellName(b) + " is given twice or lies inside a run");
  }
  *out = std::move(records);
  return true;
}

// The 6510-byte layout block: the directory computed from the records,
// the counters, the styles and the worksheet values over the given base.
bool layoutBlock(const ApplicationDescription& d, const std::vector<CellSpec>& records, std::vector<uint8_t>* out,
                 std::string* error) {
  std::vector<uint8_t> block(kLayoutBlockBytes, 0);
  // The base is taken first and the computed fields are written over it, so bytes this function
  // does not name survive from a file that was read back.
  if (!d.layoutBase.empty()) {
    if (d.layoutBase.size() != kLayoutBlockBytes) return fail(error, "the layout block base is not 6510 bytes");
    block = d.layoutBase;
  }
  if (d.styles.size() > kStyleTableSize) return fail(error, "more than 256 styles");
  int32_t slot = 0;
  size_t next = 0;
  // Entry c is the slot of the first record whose store column is c or higher. With records in
  // columns 1, 1 and 3, entries 0 and 1 get slot 0, entries 2 and 3 get slot 2, and entry 4 gets
  // slot 3. An empty column thus starts where the next one does, and a column's record count is
  // the difference between its entry and the next.
  for (int c = 0; c < kDirectoryEntries; ++c) {
    while (next < records.size() && records[next].storeColumn < c) {
      ++next;
      ++slot;
    }
    // Tested before the page number is narrowed to 16 bits.
    if (slotPageOf(slot) >= kLastBufferNumber) return fail(error, "the cells need more store pages than there are");
    putWord(block, kLayoutColumnStartPage + 2 * c, static_cast<int16_t>(slotPageOf(slot)));
    putWord(block, kLayoutColumnStartOffset + 2 * c, static_cast<int16_t>(slotOffsetOf(slot)));
  }
  putWord(block, kLayoutRangeNameCount, static_cast<int16_t>(d.rangeNames.size()));
  putWord(block, kLayoutGraphNameCount, static_cast<int16_t>(d.graphNames.size()));
  // Holds the index of the last style, not the number of styles: three styles give 2, and an empty
  // list gives -1.
  putWord(block, kLayoutStyleCount, static_cast<int16_t>(static_cast<int>(d.styles.size()) - 1));
  // Runs over the whole table, not just the given styles, so that entries left over in layoutBase
  // are cleared to zero. The three words of a style lie in three parallel arrays, entry i at byte
  // 2 * i of each.
  for (size_t i = 0; i < kStyleTableSize; ++i) {
    StyleSpec s = i < d.styles.size() ? d.styles[i] : StyleSpec{};
    int at = static_cast<int>(2 * i);
    putWord(block, kLayoutAttrWords + at, static_cast<int16_t>(s.attrWord));
    putWord(block, kLayoutStyleWords + at, static_cast<int16_t>(s.styleWord));
    putWord(block, kLayoutNumberWords + at, static_cast<int16_t>(s.numberWord));
  }
  const WorksheetSpec& w = d.worksheet;
  putWord(block, kLayoutLastColumnInUse, w.lastColumnInUse);
  putWord(block, kLayoutLastRowInUse, w.lastRowInUse);
  putWord(block, kLayoutCurrentWindow, w.currentWindow);
  putWord(block, kLayoutCellPointerColumn, w.cellPointerColumn);
  putWord(block, kLayoutCellPointerRow, w.cellPointerRow);
  putWord(block, kLayoutRecalcAutomatic, w.recalcAutomatic);
  for (int i = 0; i < kLastSheetColumn; ++i) putWord(block, kLayoutColumnWidths + 2 * i, w.columnWidth[i]);
  for (int i = 0; i < 3; ++i) putWord(block, kLayoutDefaultColumnWidth + 2 * i, w.defaultColumnWidth[i]);
  putWord(block, kLayoutFixedRows, w.fixedRows);
  putWord(block, kLayoutSaveScope, w.saveScope);
  // Goes through uint8_t because char may be signed: a prefix byte of 0x90 must become 0x0090, not
  // 0xFF90.
  putWord(block, kLayoutDefaultLabelPrefix, static_cast<int16_t>(static_cast<uint8_t>(w.defaultLabelPrefix)));
  putWord(block, kLayoutLinkLastRow, w.linkLastRow);
  *out = std::move(block);
  return true;
}

// The three streams of the worksheet structure.
bool appendWorksheet(const ApplicationDescription& d, std::vector<uint8_t>& file, std::string* error) {
  std::vector<CellSpec> records;
  std::vector<uint8_t> block;
  // collectRecords has to come first, since layoutBlock walks its sorted result. The skeleton and
  // the texts below must use the same vector unchanged, or their slots would no longer match the
  // directory.
  if (!collectRecords(d, &records, error) || !layoutBlock(d, records, &block, error)) return false;
  for (int i = 0; i < kLayoutTextCount; ++i) {
    const std::string& text = layoutText(d.layoutTexts, i);
    if (text.size() > static_cast<size_t>(kLayoutTextLimits[i]))
      return fail(error, "layout text " + std::to_string(i + 1) + " is longer than " +
                             std::to_string(kLayoutTextLimits[i]) + " characters");
  }
  std::vector<uint8_t> layout;
  appendLayoutStream(layout, block, d.layoutTexts);
  appendSectionStream(file, layout, d.endCodes);

  std::vector<uint8_t> skeleton;
  skeleton.reserve(records.size() * kSkeletonRecordBytes);
  // A skeleton record carries no column. The column follows from the record's position and the
  // directory in the layout block, so nothing may be left out or reordered here.
  for (const CellSpec& c : records) appendSkeletonRecord(skeleton, c.header, c.row);
  appendSectionStream(file, skeleton, d.endCodes);

  std::vector<uint8_t> texts;
  // The slot counts all records, including those skipped for having no saved text. If a real cell
  // comes first and a plain label second, the label's text is stored under slot 1.
  for (size_t slot = 0; slot < records.size(); ++slot) {
    const CellSpec& c = records[slot];
    if (!isPlainLabel(c.header) || !labelTextSaved(c.storeColumn)) continue;
    appendLabelText(texts, static_cast<int32_t>(slot), isLabelRun(c.header), c.runCount, c.text);
  }
  appendLabelTextsEnd(texts);
  appendSectionStream(file, texts, d.endCodes);
  return true;
}

// Writes the header, one stream with the menu records and the text pool, then the message index,
// the resident texts and the other texts. The parts after the stream go into the file as plain
// bytes.
bool appendMenuSection(const ApplicationDescription& d, std::vector<uint8_t>& file, std::string* error) {
  std::vector<MenuRecordFields> records = d.menuRecords;
  // The header stores the index of the last record, so at least one record is needed to keep it
  // from becoming -1.
  if (records.empty()) records.push_back(MenuRecordFields{});
  if (records.size() > kMaxMenuRecords) return fail(error, "too many menu records");
  if (d.textPool.size() > 32767) return fail(error, "the text pool is too large");
  int residents = 0, others = 0;
  std::set<int> numbers;
  for (const MessageSpec& m : d.messages) {
    if (m.text.size() > kMessageTextBytes) return fail(error, "message " + std::to_string(m.number) + " is too long");
    // The range is tested first because the number is stored as int16_t. One set serves both kinds
    // of message, so a resident and a non-resident message cannot share a number.
    if (m.number < -32768 || m.number > 32767 || !numbers.insert(m.number).second)
      return fail(error, "message " + std::to_string(m.number) + " cannot be numbered so, or is given twice");
    (m.resident ? residents : others)++;
  }
  // Offsets restart at 0 for each kind, so the larger group decides. What must fit is the start of
  // the last text, hence the extra kMessageTextBytes: with 80-byte texts, 820 messages put the
  // last at 65520, while 821 would put it at 65600.
  if (static_cast<long>(std::max(residents, others)) * kMessageTextBytes > 65535 + kMessageTextBytes)
    return fail(error, "too many messages for 16-bit offsets");

  appendMenuSectionHeader(file, MenuSectionHeader{static_cast<int16_t>(records.size() - 1),
                                                  static_cast<int16_t>(d.textPool.size()),
                                                  static_cast<int16_t>(residents), static_cast<int16_t>(others)});
  std::vector<uint8_t> menus(records.size() * kMenuRecordBytes);
  for (size_t i = 0; i < records.size(); ++i) packMenuRecord(records[i], menus.data() + i * kMenuRecordBytes);
  menus.insert(menus.end(), d.textPool.begin(), d.textPool.end());
  appendSectionStream(file, menus, d.endCodes);

  std::vector<uint8_t> residentTexts, otherTexts;
  // Index entries go to the file in the order of the description, while the texts collect in two
  // buffers. An entry's offset is the size of its buffer before the text is added, so the third
  // resident message gets 160.
  for (const MessageSpec& m : d.messages) {
    std::vector<uint8_t>& texts = m.resident ? residentTexts : otherTexts;
    MessageIndexEntry entry{static_cast<int16_t>(m.number), m.resident ? kMessageResident : kMessageOnFile,
                            static_cast<uint16_t>(texts.size())};
    uint8_t packed[kMessageIndexEntryBytes];
    packMessageIndexEntry(entry, packed);
    file.insert(file.end(), packed, packed + kMessageIndexEntryBytes);
    size_t at = texts.size();
    // Fills the fixed-size place with zeros before the copy. A text of full length therefore has
    // no zero behind it. The address for the copy is taken after the resize, which may move the
    // buffer.
    texts.resize(at + kMessageTextBytes, 0);
    std::memcpy(texts.data() + at, m.text.data(), m.text.size());
  }
  file.insert(file.end(), residentTexts.begin(), residentTexts.end());
  file.insert(file.end(), otherTexts.begin(), otherTexts.end());
  return true;
}

void appendMenuStateStream(const ApplicationDescription& d, std::vector<uint8_t>& file) {
  std::vector<uint8_t> state;
  appendMenuState(state, d.menuState);
  appendSectionStream(file, state, d.endCodes);
}

// The size passed on is that of the file before the trailer, so this must run after the last
// section has been appended.
void appendTrailer(std::vector<uint8_t>& file, size_t base, uint32_t magic) {
  uint8_t trailer[kTrailerBytes];
  packTrailer(static_cast<long long>(base), static_cast<long long>(file.size()), magic, trailer);
  file.insert(file.end(), trailer, trailer + kTrailerBytes);
}

// Needs at >= base: the subtraction is unsigned and would wrap to a huge value otherwise.
bool offsetFits(size_t at, size_t base) { return at - base <= static_cast<size_t>(kMaxApplicationOffset); }

}  // namespace

// Style bits outside kStyleIndexMask are dropped, so they cannot disturb the kind or the marks.
// Column and row should already fit 16 bits, as they are narrowed here, before collectRecords
// checks them.
CellSpec realCell(int column, int row, int style, CellHeader marks) {
  return CellSpec{static_cast<int16_t>(column), static_cast<int16_t>(row),
                  static_cast<CellHeader>(kKindReal | (style & kStyleIndexMask) | marks), {}, 0};
}

CellSpec longCell(int column, int row, int style, CellHeader marks) {
  return CellSpec{static_cast<int16_t>(column), static_cast<int16_t>(row),
                  static_cast<CellHeader>(kKindLong | (style & kStyleIndexMask) | marks), {}, 0};
}

// The text stays empty because the application file keeps texts for plain labels alone.
CellSpec styledLabelCell(int column, int row, int style, CellHeader marks) {
  return CellSpec{static_cast<int16_t>(column), static_cast<int16_t>(row),
                  static_cast<CellHeader>(kKindStyledLabel | (style & kStyleIndexMask) | marks), {}, 0};
}

CellSpec plainLabelCell(int column, int row, std::string_view text, LabelAlignment alignment, CellHeader labelBits,
                        CellHeader marks) {
  // Removes the run mark and the alignment from labelBits, so that alignment comes from its own
  // parameter and the run mark from labelRunCell, which also sets the row count that must go with
  // it. The 0xFF keeps labelBits within the low byte.
  CellHeader bits = static_cast<CellHeader>((labelBits & ~(kLabelRunMark | kLabelAlignmentMask)) & 0xFF);
  return CellSpec{static_cast<int16_t>(column), static_cast<int16_t>(row),
                  static_cast<CellHeader>(kKindPlainLabel | (alignment & kLabelAlignmentMask) | bits | marks),
                  std::string(text), 0};
}

CellSpec labelRunCell(int column, int row, int rows, std::string_view text, LabelAlignment alignment,
                      CellHeader labelBits, CellHeader marks) {
  CellSpec c = plainLabelCell(column, row, text, alignment, labelBits, marks);
  // Set after plainLabelCell, which would strip the mark from labelBits. A count below 2 is not
  // refused here but later by collectRecords.
  c.header |= kLabelRunMark;
  c.runCount = static_cast<uint16_t>(rows);
  return c;
}

namespace {

// Add-in names: a count and records of 256 bytes.
bool appendAddIns(const ApplicationDescription& d, std::vector<uint8_t>& file, std::string* error) {
  std::vector<AddInRecord> records;
  for (const AddInSpec& a : d.addIns) {
    if (a.number < kFirstAddInNumber || a.number > kLastAddInNumber)
      return fail(error, "add-in " + a.name + ": number outside 156..255");
    if (a.name.empty() || a.name.size() > kAddInNameMax) return fail(error, "add-in name \"" + a.name + "\"");
    records.push_back(AddInRecord{a.number, a.name});
  }
  appendAddInList(file, records);
  return true;
}

bool appendFormulas(const ApplicationDescription& d, std::vector<uint8_t>& file, std::string* error) {
  std::vector<uint8_t> formulas;
  // The records keep the order of the description, since that is the recalculation order. Sorting
  // them by cell would change how the application calculates.
  for (const FormulaRecord& f : d.formulas) {
    if (f.column < 1 || f.column > kLastSheetColumn || f.row < 1 || f.row > kLastSheetRow)
      return fail(error, "a formula at column " + std::to_string(f.column) + " row " + std::to_string(f.row));
    if (f.code.size() > 32767) return fail(error, "a formula's code is too long");
    appendFormulaRecord(formulas, f);
  }
  // The end mark is written for an empty list too, so the stream is there even without formulas.
  appendFormulaListEnd(formulas);
  appendSectionStream(file, formulas, d.endCodes);
  return true;
}

bool appendTitle(const ApplicationDescription& d, std::vector<uint8_t>& file, std::string* error) {
  for (const std::string& line : d.titleLines)
    if (line.size() > 32767) return fail(error, "a title line is too long");
  std::vector<uint8_t> title;
  appendTitleScreen(title, TitleScreen{d.titleLines});
  appendSectionStream(file, title, d.endCodes);
  return true;
}

// The shared sections (settings, menus and messages, menu state) from
// `base` on in `out`; their offsets go into `dir`.
bool appendSharedSections(const ApplicationDescription& d, std::vector<uint8_t>& out, size_t base, AppDirectory* dir,
                          std::string* error) {
  std::vector<uint8_t> settings = settingsFileImage(d.settings);
  // Taken before the bytes go in, so it points at their first byte. `base` is the prefix length
  // for the application file and 0 for the companion.
  dir->settingsOffset = static_cast<int32_t>(out.size() - base);
  out.insert(out.end(), settings.begin(), settings.end());
  dir->menuOffset = static_cast<int32_t>(out.size() - base);
  if (!appendMenuSection(d, out, error)) return false;
  // Zero stands for no menu state. It cannot be mistaken for a real position, because the
  // directory or the companion header occupies the start.
  dir->menuStateOffset = 0;
  if (d.writeMenuState) {
    dir->menuStateOffset = static_cast<int32_t>(out.size() - base);
    appendMenuStateStream(d, out);
  }
  return true;
}

// The application file names the companion; the companion holds the
// shared sections behind its header and ends in its magic.
bool appendCompanion(const ApplicationDescription& d, BuiltApplication& built, size_t base, AppDirectory* dir,
                     std::string* error) {
  if (d.companionName.empty() || d.companionName.size() > kMaxCompanionName)
    return fail(error, "the companion's name must have 1 to 143 characters");
  dir->settingsOffset = 0;
  dir->menuStateOffset = 0;
  // With a companion, menuOffset leads to the companion's name instead of a menu section, and the
  // settings and menu state offsets stay 0.
  dir->menuOffset = static_cast<int32_t>(built.file.size() - base);
  appendString(built.file, d.companionName);

  std::vector<uint8_t>& shared = built.companionFile;
  // Reserves room for the header, whose offsets are known only once the sections are written. They
  // go into a directory of their own, `c`, and are packed over these zeros at the end.
  shared.assign(kCompanionHeaderBytes, 0);
  AppDirectory c;
  if (!appendSharedSections(d, shared, 0, &c, error)) return false;
  appendInt32(shared, static_cast<int32_t>(kCompanionMagic));
  packCompanionHeader(c, shared.data());
  return true;
}

}  // namespace

// Appends the sections one after another and notes their offsets in `dir` on the way. Everything
// is built in a local object and moved to *out on success, so a failure leaves *out untouched.
bool buildApplication(const ApplicationDescription& d, BuiltApplication* out, std::string* error) {
  BuiltApplication built;
  std::vector<uint8_t>& file = built.file;
  file = d.executablePrefix;
  const size_t base = file.size();
  AppDirectory dir;
  // Holds the directory's place with zeros until packDirectory can fill it in.
  file.resize(base + kDirectoryBytes, 0);
  dir.addInOffset = static_cast<int32_t>(file.size());
  if (!appendAddIns(d, file, error)) return false;
  dir.formulaOffset = static_cast<int32_t>(file.size() - base);
  if (!appendFormulas(d, file, error)) return false;
  dir.titleOffset = static_cast<int32_t>(file.size() - base);
  if (!appendTitle(d, file, error)) return false;
  dir.storeOffset = static_cast<int32_t>(file.size() - base);
  if (!appendWorksheet(d, file, error)) return false;
  bool shared = d.companion ? appendCompanion(d, built, base, &dir, error)
                            : appendSharedSections(d, file, base, &dir, error);
  if (!shared) return false;
  // The file only grows, so testing its end also covers the positions of the sections before it.
  if (!offsetFits(file.size(), base)) return fail(error, "the application part is too large");
  appendTrailer(file, base, kApplicationMagic);
  // The address is taken after the last append, as growing the vector may move its bytes.
  packDirectory(dir, file.data() + base);
  *out = std::move(built);
  return true;
}

namespace {

bool writeWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  SaveResult result = saveFileWhole(path, bytes.data(), bytes.size());
  return saved(result) || fail(error, saveFailureText(result));
}

}  // namespace

std::string dataFilePathFor(const ApplicationDescription& d, const std::string& applicationPath) {
  std::string extension = dataFileExtensionSetting(d.settings);
  std::string_view name = pathName(applicationPath);
  std::string_view old = pathExtension(applicationPath);
  // Cuts off the extension and its dot: "BUDGET.APP" has 10 characters and an extension of 3, so
  // the first 6 remain, and a setting of "WK1" gives "BUDGET.WK1".
  std::string base(name.substr(0, old.empty() ? name.size() : name.size() - old.size() - 1));
  // The engine adds the same extension to a data-file name without one.
  return std::string(pathDirectory(applicationPath)) + base + (extension.empty() ? "" : "." + extension);
}

bool writeApplicationFile(const ApplicationDescription& d, const std::string& path, std::string* error) {
  BuiltApplication built;
  // Both files are complete in memory before anything is written, so a faulty description touches
  // no file. The writes then follow one by one, and a later failure leaves the files already
  // written in place.
  if (!buildApplication(d, &built, error)) return false;
  if (!writeWhole(path, built.file, error)) return false;
  if (d.companion && !writeWhole(pathJoin(pathDirectory(path), d.companionName), built.companionFile, error))
    return false;
  if (!d.writeDataFile) return true;
  // The saved range covers the used area, so that a reload places every
  // value where it was.
  CellRange saved{1, 1, d.worksheet.lastColumnInUse, d.worksheet.lastRowInUse};
  std::string dataPath = dataFilePathFor(d, path);
  if (writeDataFile(dataPath, d.initialValues, saved, &d.settings) != kFileOk) {
    if (error) *error = "cannot write the data file " + dataPath;
    return false;
  }
  return true;
}
