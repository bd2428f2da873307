// Reading an application file back into a description: one function per
// section, each on the section reader of codec/sections.h.
#include "compiler/appread.h"

#include <algorithm>
#include <memory>

#include "codec/sections.h"
#include "exchange/wk1.h"
#include "store/cellfunc.h"

namespace {

// Turns the bytes of an application file into an ApplicationDescription, and separately reads a
// worksheet file into initial cell values. readApplicationBytes runs one function per section over
// a shared FileParts, which holds the bytes, the base, the directory and a single stream decoder.
// Worksheet records are first gathered in one list and then sorted by store column into cells,
// names and the rest. The first failure stops the chain, leaves its reason in *error and keeps the
// caller's output unchanged.
bool fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// Lets a section's result stand in an && chain: *error is written only on failure, with the
// section reader's own reason.
bool took(const SectionResult& result, std::string* error) { return result || fail(error, result.reason); }

// The file being read: its bytes, B and the directory.
struct FileParts {
  explicit FileParts(const std::vector<uint8_t>& bytes) : file(bytes), source(memorySectionSource(bytes)) {}
  // A reference, and the source is made from the same bytes, so the vector must outlive this
  // object and must not change meanwhile.
  const std::vector<uint8_t>& file;
  SectionSource source;
  long long base = 0;
  AppDirectory directory;
  // The sections share this decoder, so one stream must be done with before the next is started.
  std::unique_ptr<StreamIn> in = newStreamIn();

  // Turns an offset counted from B into a file position. With B at 1000, offset 200 is position
  // 1200.
  long long at(long long offset) const { return base + offset; }
  bool inside(long long position) const { return position >= 0 && position < static_cast<long long>(file.size()); }
};

// There is no range check here: the block must have its full size, which readLayoutStream makes
// sure of.
int16_t blockWord(const std::vector<uint8_t>& b, int offset) { return getInt16(b.data() + offset); }

bool readDirectoryPart(FileParts& f, ApplicationDescription& d, std::string* error) {
  if (f.file.size() < size_t(kTrailerBytes + kDirectoryBytes)) return fail(error, "the file is too short");
  // The trailer must come first, since it gives the base at which the directory is read.
  if (!took(readTrailer(f.source, &f.base), error) || !took(readDirectory(f.source, f.base, &f.directory), error))
    return false;
  const AppDirectory& dir = f.directory;
  if (dir.settingsOffset == 0) return fail(error, "the shared sections are in a companion file, which the dump does not read");
  // The add-in offset is tested as it stands because it is a file position already; the others
  // count from B. The menu state offset is not tested, as it may be 0 for none.
  if (!f.inside(dir.addInOffset) || !f.inside(f.at(dir.formulaOffset)) || !f.inside(f.at(dir.titleOffset)) ||
      !f.inside(f.at(dir.storeOffset)) || !f.inside(f.at(dir.settingsOffset)) || !f.inside(f.at(dir.menuOffset)))
    return fail(error, "the directory is damaged");
  // Everything before B belongs to the executable the application was appended to. With B at 0 the
  // prefix is empty.
  d.executablePrefix.assign(f.file.begin(), f.file.begin() + f.base);
  return true;
}

bool readAddInPart(FileParts& f, ApplicationDescription& d, std::string* error) {
  std::vector<uint8_t> records;
  if (!took(readAddInList(f.source, f.directory, f.base, &records), error)) return false;
  for (size_t at = 0; at + kAddInRecordBytes <= records.size(); at += kAddInRecordBytes) {
    AddInRecord r = unpackAddInRecord(records.data() + at);
    d.addIns.push_back(AddInSpec{r.number, r.name});
  }
  return true;
}

bool readFormulaPart(FileParts& f, ApplicationDescription& d, std::string* error) {
  return took(readFormulaList(f.in.get(), f.source, f.at(f.directory.formulaOffset), &d.formulas), error);
}

bool readTitlePart(FileParts& f, ApplicationDescription& d, std::string* error) {
  TitleScreen title;
  long long end = 0;
  if (!took(readTitleScreen(f.in.get(), f.source, f.at(f.directory.titleOffset), &title, &end), error)) return false;
  d.titleLines = std::move(title.lines);
  return true;
}

// The worksheet structure: layout block and texts, skeleton, label texts.
bool readWorksheetPart(FileParts& f, ApplicationDescription& d, std::vector<CellSpec>* records, std::string* error) {
  StreamIn* in = f.in.get();
  std::vector<uint8_t> block;
  long long next = 0;
  // The layout, the skeleton and the label texts are three streams back to back. The directory
  // gives only the first position; `next` carries the end of each on to the following one.
  if (!took(readLayoutStream(in, f.source, f.at(f.directory.storeOffset), LayoutTextLength::kWhole, &block,
                             &d.layoutTexts, &next),
            error))
    return false;
  // Gives the index of a column's first record, counted over all columns, from the page and offset
  // in the layout block.
  auto startOf = [&](int column) {
    return slotIndexOf(blockWord(block, kLayoutColumnStartPage + 2 * column),
                       blockWord(block, kLayoutColumnStartOffset + 2 * column));
  };
  // Where the end column starts is also the number of records before it, so this is the length of
  // the skeleton.
  int32_t end = startOf(kEndStoreColumn);
  if (end < 0 || end > 32 * 1024 * 1024) return fail(error, "the store directory is damaged");
  // In batches, so that a stream shorter than its directory says ends the
  // reading before memory is taken for records it does not hold.
  startSkeleton(in, f.source, next);
  constexpr int32_t kBatch = 1024;
  SkeletonRecord batch[kBatch];
  int column = 0;
  for (int32_t slot = 0; slot < end;) {
    int32_t n = std::min(kBatch, end - slot);
    if (!took(readSkeletonRecords(in, batch, size_t(n)), error)) return false;
    // Records come in column order, so `column` only moves forward, and the loop passes over empty
    // columns. If columns 1, 2 and 3 start at 0, 5 and 5, slots 0 to 4 belong to column 1, and
    // slot 5 goes straight on to column 3 or later.
    for (int32_t i = 0; i < n; ++i, ++slot) {
      while (column < kEndStoreColumn && startOf(column + 1) <= slot) ++column;
      records->push_back(CellSpec{int16_t(column), batch[i].row, batch[i].header, {}, 0});
    }
  }
  if (!took(finishSectionStream(in, "the record skeleton is damaged", &next), error)) return false;

  startLabelTexts(in, f.source, next);
  for (;;) {
    LabelTextSlot at;
    if (!took(readLabelTextSlot(in, &at), error)) return false;
    if (at.end) break;
    int32_t slot = slotIndexOf(at.page, at.offset);
    // The texts refer to records by slot, so the skeleton must have been read in full before. A
    // slot outside it would index past the list.
    if (slot < 0 || slot >= int32_t(records->size())) return fail(error, "a label text names no record");
    CellSpec& c = (*records)[size_t(slot)];
    int16_t rows = 0;
    // Whether a row count stands before the text depends on the header read with the skeleton.
    if (!took(readLabelTextBody(in, isLabelRun(c.header), &rows, &c.text), error)) return false;
    if (isLabelRun(c.header)) c.runCount = uint16_t(rows);
  }
  if (!took(finishSectionStream(in, "the label texts are damaged"), error)) return false;
  // readLayoutFields takes its values from here, so it must run after this function.
  d.layoutBase = std::move(block);
  return true;
}

// The named fields of the layout block.
void readLayoutFields(ApplicationDescription& d) {
  const std::vector<uint8_t>& block = d.layoutBase;
  int styleCount = blockWord(block, kLayoutStyleCount);
  // styleCount is the last index and not a number of styles: 2 gives three styles, and a negative
  // value gives none. The table size bounds it, as the word comes unchecked from the file.
  for (int i = 0; i <= styleCount && i < kStyleTableSize; ++i)
    d.styles.push_back(StyleSpec{uint16_t(blockWord(block, kLayoutAttrWords + 2 * i)),
                                 uint16_t(blockWord(block, kLayoutStyleWords + 2 * i)),
                                 uint16_t(blockWord(block, kLayoutNumberWords + 2 * i))});
  WorksheetSpec& w = d.worksheet;
  w.lastColumnInUse = blockWord(block, kLayoutLastColumnInUse);
  w.lastRowInUse = blockWord(block, kLayoutLastRowInUse);
  w.currentWindow = blockWord(block, kLayoutCurrentWindow);
  w.cellPointerColumn = blockWord(block, kLayoutCellPointerColumn);
  w.cellPointerRow = blockWord(block, kLayoutCellPointerRow);
  w.recalcAutomatic = blockWord(block, kLayoutRecalcAutomatic);
  for (int i = 0; i < kLastSheetColumn; ++i) w.columnWidth[i] = blockWord(block, kLayoutColumnWidths + 2 * i);
  for (int i = 0; i < 3; ++i) w.defaultColumnWidth[i] = blockWord(block, kLayoutDefaultColumnWidth + 2 * i);
  w.fixedRows = blockWord(block, kLayoutFixedRows);
  w.saveScope = blockWord(block, kLayoutSaveScope);
  w.defaultLabelPrefix = char(blockWord(block, kLayoutDefaultLabelPrefix));
  w.linkLastRow = blockWord(block, kLayoutLinkLastRow);
}

// Records by store column: cells, name tables, code records, the rest.
bool sortRecords(const std::vector<CellSpec>& records, ReadApplication& result, std::string* error) {
  ApplicationDescription& d = result.description;
  // One flag for each formula, set when its code record has been found.
  std::vector<bool> coded(d.formulas.size(), false);
  int codeRecords = 0;
  for (const CellSpec& c : records) {
    if (c.storeColumn >= 1 && c.storeColumn <= kLastSheetColumn) {
      d.cells.push_back(c);
    } else if (c.storeColumn == kRangeNameTable) {
      std::string name;
      CellRange range;
      if (!decodeRangeNameEntry(c.text, &name, &range)) return fail(error, "a range name entry is damaged");
      d.rangeNames.push_back(RangeNameSpec{name, range});
    } else if (c.storeColumn == kGraphNameTable) {
      if (c.text.size() < size_t(kGraphRecordBytes)) return fail(error, "a graph name entry is damaged");
      // The name has no length of its own: it is whatever stands before the fixed graph record at
      // the end. The check above keeps this from wrapping below zero.
      size_t nameLength = c.text.size() - kGraphRecordBytes;
      d.graphNames.push_back(GraphNameSpec{c.text.substr(0, nameLength), c.text.substr(nameLength)});
    } else if (c.storeColumn >= kFormulaCodeColumnFirst && c.storeColumn <= kFormulaCodeColumnLast) {
      // The compiler writes a code record as an empty plain label, the
      // engine's save as the long record the program made of it; either
      // comes again from its formula.
      ++codeRecords;
      bool matched = false;
      // A formula already marked is passed over, so a second record for the same place stays
      // unmatched and is kept in otherRecords.
      for (size_t i = 0; i < d.formulas.size(); ++i)
        if (!coded[i] && formulaCodeColumn(d.formulas[i].column) == c.storeColumn && d.formulas[i].row == c.row &&
            (c.header == kKindPlainLabel || c.header == kKindLong))
          coded[i] = matched = true;
      // Stays set once any matched record has the long form, which shows that an engine's save
      // wrote it.
      result.engineCodeRecords = result.engineCodeRecords || (matched && c.header == kKindLong);
      if (!matched) result.otherRecords.push_back(c);
    } else if (c.storeColumn == kFileLinkColumn && c.row == kLinkScratchRow) {
      // The scratch entry of a file-link evaluation, made anew by the next.
    } else {
      result.otherRecords.push_back(c);
    }
  }
  // Both tests are needed. With three formulas and four code records every flag may be set, yet
  // the count differs; with three of each, one record may match nothing, and then a flag is
  // missing.
  result.formulaCodeRecordsComplete = codeRecords == int(d.formulas.size());
  for (bool c : coded) result.formulaCodeRecordsComplete = result.formulaCodeRecordsComplete && c;
  // Without formulas there is nothing to be incomplete, so the description keeps the flag on.
  d.formulaCodeRecords = !d.formulas.empty() ? result.formulaCodeRecordsComplete : true;
  return true;
}

bool readSettingsPart(FileParts& f, ApplicationDescription& d, std::string* error) {
  int length = 0;
  return took(readSettingsBlock(f.source, f.at(f.directory.settingsOffset), &d.settings, &length), error);
}

// Menus and messages. Every text is read, the on-file ones too, so each
// must lie inside the file.
bool readMenuPart(FileParts& f, ApplicationDescription& d, std::string* error) {
  long long at = f.at(f.directory.menuOffset);
  MenuSectionHeader header;
  MenuSection section;
  // The header's counts give the sizes for the rest, so it has to be read and accepted first.
  if (!took(readMenuSectionHeader(f.source, at, &header), error) ||
      !took(readMenuSection(f.in.get(), f.source, at, header, &section), error))
    return false;
  size_t records = size_t(header.lastItem) + 1;
  for (size_t i = 0; i < records; ++i) d.menuRecords.push_back(unpackMenuRecord(section.menuBytes.data() + i * kMenuRecordBytes));
  // The pool is what remains of the unpacked bytes after the menu records. readMenuSection sized
  // them as records plus pool, so this start cannot lie past the end.
  d.textPool.assign(section.menuBytes.begin() + static_cast<std::ptrdiff_t>(records * kMenuRecordBytes),
                    section.menuBytes.end());
  // readMenuSection computes this end without comparing it with the file, so the test for the
  // on-file texts is made here.
  if (section.end > f.source.size) return fail(error, "the message table is damaged");
  for (const MessageIndexEntry& e : section.index) {
    long long textAt = menuMessagePosition(section, e);
    uint8_t text[kMessageTextBytes];
    // An entry's offset comes from the file and may point anywhere, even when the section as a
    // whole fits. So each read is checked too.
    if (readAt(f.source, textAt, text, sizeof text) != ReadOutcome::kOk)
      return fail(error, "a message text lies outside the file");
    // The description notes which group a text came from, since both groups end up in one list.
    d.messages.push_back(MessageSpec{e.number, messageTextOf(text, sizeof text), e.state == kMessageResident});
  }
  return true;
}

bool readMenuStatePart(FileParts& f, ApplicationDescription& d, std::string* error) {
  // Offset 0 means that the file has no menu state, and writeMenuState is left alone. When there
  // is one, the flag is set even if the text is empty.
  if (f.directory.menuStateOffset == 0) return true;
  d.writeMenuState = true;
  std::string state;
  if (!took(readMenuState(f.in.get(), f.source, f.at(f.directory.menuStateOffset), &state), error)) return false;
  d.menuState.assign(state.begin(), state.end());
  return true;
}

}  // namespace

// The order is needed: the directory gives the positions for all the others, and the formulas must
// be known before sortRecords matches code records to them. *out is assigned only at the end, so
// it is unchanged after a failure; *error then holds the reason.
bool readApplicationBytes(const std::vector<uint8_t>& file, ReadApplication* out, std::string* error) {
  ReadApplication result;
  ApplicationDescription& d = result.description;
  FileParts parts(file);
  std::vector<CellSpec> records;
  bool ok = readDirectoryPart(parts, d, error) && readAddInPart(parts, d, error) && readFormulaPart(parts, d, error) &&
            readTitlePart(parts, d, error) && readWorksheetPart(parts, d, &records, error);
  if (!ok) return false;
  readLayoutFields(d);
  ok = sortRecords(records, result, error) && readSettingsPart(parts, d, error) && readMenuPart(parts, d, error) &&
       readMenuStatePart(parts, d, error);
  if (!ok) return false;
  *out = std::move(result);
  return true;
}

// Reads cell values from a WK1 worksheet. The list is handed over only when the end record is
// reached; a file that stops earlier gives false and leaves *out alone.
bool readInitialValues(const std::vector<uint8_t>& file, std::vector<DataCell>* out) {
  Wk1MemorySource source{file.data(), file.size(), 0};
  auto reader = std::make_unique<Wk1Reader>();
  wk1ReaderStart(*reader, wk1MemoryInput(&source));
  auto record = std::make_unique<Wk1Record>();
  // Cells seen before any range record are placed as if the range began at the first column and
  // row.
  Wk1Range corner{0, 0, 0, 0};
  std::vector<DataCell> cells;
  for (;;) {
    if (wk1ReadRecord(*reader, record.get()) != Wk1Read::kRecord) return false;
    if (record->type == kWk1Eof) break;
    if (record->type == kWk1Range) {
      if (!wk1RangeOf(*record, &corner)) return false;
      continue;
    }
    Wk1Cell cell;
    // Record types outside blank to label, and cells that cannot be decoded, are skipped without
    // failing the whole file.
    if (record->type < kWk1Blank || record->type > kWk1Label || !wk1CellOf(*record, &cell)) continue;
    // The file counts from 0 and the store from 1, and the range's first corner is added. With a
    // corner in column 2, a cell in column 0 goes to column 3.
    DataCell d{int16_t(corner.firstColumn + cell.column + 1), int16_t(corner.firstRow + cell.row + 1), {}, false};
    const uint8_t* value = record->body + kWk1CellBytes;
    switch (record->type) {
      case kWk1Blank: d.value = specialEntry(EntryKind::kEmpty); break;
      case kWk1Integer: d.value = longEntry(getInt16(value)); break;
      case kWk1Number: {
        double real = 0;
        Wk1Value kind = wk1ClassifyValue(value, false, &real);
        // ERR and NA are stored as special numbers in the file, so the kind is looked at first and
        // `real` is used only for an ordinary value.
        d.value = kind == Wk1Value::kErr ? specialEntry(EntryKind::kErr)
                  : kind == Wk1Value::kNa ? specialEntry(EntryKind::kNa)
                                          : realEntry(real);
        break;
      }
      case kWk1Label: {
        std::string_view text = wk1TextOf(*record);
        LabelAlignment alignment = kAlignLeft;
        // The first character is dropped only when it is a known alignment prefix: 'Total becomes
        // Total, aligned left. A text without one is kept whole, also aligned left, and an empty
        // one is not looked into.
        if (!text.empty() && alignmentForPrefix(text[0], &alignment)) text.remove_prefix(1);
        d.value = textEntry(std::string(text), alignment);
        break;
      }
      default: continue;
    }
    cells.push_back(d);
  }
  *out = std::move(cells);
  return true;
}
