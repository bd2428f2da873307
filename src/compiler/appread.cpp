// Reading an application file back into a description.
#include "compiler/appread.h"

#include <memory>

#include "exchange/wk1.h"
#include "functions/addins.h"
#include "codec/appio.h"
#include "codec/lzw.h"
#include "store/cellfunc.h"

namespace {

bool fail(std::string* error, std::string text) {
  *error = std::move(text);
  return false;
}

// One compressed stream at a position of the file.
struct Stream {
  MemorySource memory;
  std::unique_ptr<LzwReader> reader = std::make_unique<LzwReader>();
  bool bad = false;

  Stream(const std::vector<uint8_t>& file, size_t at) {
    memory = MemorySource{file.data(), file.size(), at};
    lzwReaderStart(reader.get(), memorySource(&memory));
  }
  bool bytes(void* out, size_t n) {
    if (bad) return false;
    if (lzwRead(reader.get(), static_cast<uint8_t*>(out), n) != n) bad = true;
    return !bad;
  }
  bool word(int16_t* v) {
    uint8_t b[2];
    if (!bytes(b, 2)) return false;
    *v = getInt16(b);
    return true;
  }
  bool text(std::string* s) {
    int16_t n;
    if (!word(&n) || n < 0) return bad = true, false;
    s->resize(size_t(n));
    return n == 0 || bytes(s->data(), size_t(n));
  }
  bool finish() { return !bad && lzwReaderFinish(reader.get()); }
  size_t position() const { return memory.position; }
};

int16_t blockWord(const std::vector<uint8_t>& b, int offset) { return getInt16(b.data() + offset); }

}  // namespace

bool readApplicationBytes(const std::vector<uint8_t>& file, ReadApplication* out, std::string* error) {
  ReadApplication result;
  ApplicationDescription& d = result.description;
  if (file.size() < size_t(kTrailerBytes + kDirectoryBytes)) return fail(error, "the file is too short");
  if (getUint32(file.data() + file.size() - 4) != kApplicationMagic) return fail(error, "not an application file");
  long long partLength = getInt32(file.data() + file.size() - 8);
  long long base = (long long)file.size() - partLength - 7;
  if (base < 0 || base + kDirectoryBytes > (long long)file.size()) return fail(error, "the trailer is damaged");
  AppDirectory dir = unpackDirectory(file.data() + base);
  if (dir.settingsOffset == 0) return fail(error, "the shared sections are in a companion file, which the dump does not read");
  auto at = [&](long long offset) { return size_t(base + offset); };
  auto inside = [&](long long position) { return position >= 0 && position < (long long)file.size(); };
  if (!inside(dir.addInOffset) || !inside(base + dir.formulaOffset) || !inside(base + dir.titleOffset) ||
      !inside(base + dir.storeOffset) || !inside(base + dir.settingsOffset) || !inside(base + dir.menuOffset))
    return fail(error, "the directory is damaged");
  d.executablePrefix.assign(file.begin(), file.begin() + base);

  // Add-in names.
  if (base + dir.formulaOffset - dir.addInOffset > kAddInListMinimum) {
    size_t p = size_t(dir.addInOffset);
    int count = getInt16(file.data() + p);
    p += 2;
    for (int i = 0; i < count; ++i, p += kAddInRecordBytes) {
      if (p + kAddInRecordBytes > file.size()) return fail(error, "the add-in list is damaged");
      const char* name = reinterpret_cast<const char*>(file.data() + p + 1);
      size_t n = 0;
      while (n < size_t(kAddInNameMax) && name[n] != '\0') ++n;
      d.addIns.push_back(AddInSpec{file[p], std::string(name, n)});
    }
  }

  // Formula list.
  {
    Stream s(file, at(dir.formulaOffset));
    for (;;) {
      int16_t column, row;
      if (!s.word(&column) || !s.word(&row)) return fail(error, "the formula list is damaged");
      if (row < 0) break;
      std::string code;
      if (!s.text(&code)) return fail(error, "the formula list is damaged");
      d.formulas.push_back(FormulaRecord{column, row, std::vector<uint8_t>(code.begin(), code.end())});
    }
    if (!s.finish()) return fail(error, "the formula list is damaged");
  }

  // Title screen.
  {
    Stream s(file, at(dir.titleOffset));
    for (auto& line : d.titleLines)
      if (!s.text(&line)) return fail(error, "the title screen is damaged");
    if (!s.finish()) return fail(error, "the title screen is damaged");
  }

  // Worksheet structure: layout block and texts, skeleton, label texts.
  std::vector<uint8_t> block(kLayoutBlockBytes);
  std::vector<CellSpec> records;
  {
    Stream s(file, at(dir.storeOffset));
    if (!s.bytes(block.data(), block.size())) return fail(error, "the layout block is damaged");
    for (int i = 0; i < kLayoutTextCount; ++i)
      if (!s.text(&layoutText(d.layoutTexts, i))) return fail(error, "the layout texts are damaged");
    if (!s.finish()) return fail(error, "the layout block is damaged");
    size_t next = s.position();

    auto startOf = [&](int column) {
      return slotIndexOf(blockWord(block, kLayoutColumnStartPage + 2 * column),
                         blockWord(block, kLayoutColumnStartOffset + 2 * column));
    };
    int32_t end = startOf(kEndStoreColumn);
    if (end < 0 || end > 32 * 1024 * 1024) return fail(error, "the store directory is damaged");
    Stream skeleton(file, next);
    int column = 0;
    for (int32_t slot = 0; slot < end; ++slot) {
      while (column < kEndStoreColumn && startOf(column + 1) <= slot) ++column;
      int16_t header, row;
      if (!skeleton.word(&header) || !skeleton.word(&row)) return fail(error, "the record skeleton is damaged");
      records.push_back(CellSpec{int16_t(column), row, CellHeader(header), {}, 0});
    }
    if (!skeleton.finish()) return fail(error, "the record skeleton is damaged");
    Stream texts(file, skeleton.position());
    for (;;) {
      int16_t page, offset;
      if (!texts.word(&page) || !texts.word(&offset)) return fail(error, "the label texts are damaged");
      if (offset < 0) break;
      int32_t slot = slotIndexOf(page, offset);
      if (slot < 0 || slot >= int32_t(records.size())) return fail(error, "a label text names no record");
      CellSpec& c = records[size_t(slot)];
      if (isLabelRun(c.header)) {
        int16_t rows;
        if (!texts.word(&rows)) return fail(error, "the label texts are damaged");
        c.runCount = uint16_t(rows);
      }
      if (!texts.text(&c.text)) return fail(error, "the label texts are damaged");
    }
    if (!texts.finish()) return fail(error, "the label texts are damaged");
  }
  d.layoutBase = block;
  int styleCount = blockWord(block, kLayoutStyleCount);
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

  // Records by store column: cells, name tables, code records, the rest.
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
      size_t nameLength = c.text.size() - kGraphRecordBytes;
      d.graphNames.push_back(GraphNameSpec{c.text.substr(0, nameLength), c.text.substr(nameLength)});
    } else if (c.storeColumn >= kFormulaCodeColumnFirst && c.storeColumn <= kFormulaCodeColumnLast) {
      ++codeRecords;
      bool matched = false;
      for (size_t i = 0; i < d.formulas.size(); ++i)
        if (!coded[i] && formulaCodeColumn(d.formulas[i].column) == c.storeColumn && d.formulas[i].row == c.row &&
            c.header == kKindPlainLabel)
          coded[i] = matched = true;
      if (!matched) result.otherRecords.push_back(c);
    } else {
      result.otherRecords.push_back(c);
    }
  }
  result.formulaCodeRecordsComplete = codeRecords == int(d.formulas.size());
  for (bool c : coded) result.formulaCodeRecordsComplete = result.formulaCodeRecordsComplete && c;
  d.formulaCodeRecords = !d.formulas.empty() ? result.formulaCodeRecordsComplete : true;

  // Settings block.
  size_t settingsAt = at(dir.settingsOffset);
  if (settingsAt + 2 > file.size()) return fail(error, "the settings block is damaged");
  int length = getInt16(file.data() + settingsAt);
  if (length < kSettingsMinBytes || settingsAt + size_t(length) > file.size() ||
      !settingsFromFile(&d.settings, file.data() + settingsAt, size_t(length)))
    return fail(error, "the settings block is damaged");

  // Menus and messages.
  size_t menuAt = at(dir.menuOffset);
  if (menuAt + kMenuSectionHeaderBytes > file.size()) return fail(error, "the menu section is damaged");
  int lastItem = getInt16(file.data() + menuAt), poolSize = getInt16(file.data() + menuAt + 2);
  int residents = getInt16(file.data() + menuAt + 4), others = getInt16(file.data() + menuAt + 6);
  if (lastItem < 0 || poolSize < 0 || residents < 0 || others < 0) return fail(error, "the menu section is damaged");
  size_t messagesAt;
  {
    Stream s(file, menuAt + kMenuSectionHeaderBytes);
    std::vector<uint8_t> menus(size_t(lastItem + 1) * kMenuRecordBytes + size_t(poolSize));
    if (!s.bytes(menus.data(), menus.size()) || !s.finish()) return fail(error, "the menus are damaged");
    for (int i = 0; i <= lastItem; ++i) d.menuRecords.push_back(unpackMenuRecord(menus.data() + size_t(i) * kMenuRecordBytes));
    d.textPool.assign(menus.begin() + (lastItem + 1) * kMenuRecordBytes, menus.end());
    messagesAt = s.position();
  }
  size_t count = size_t(residents + others);
  size_t textsAt = messagesAt + count * kMessageIndexEntryBytes;
  size_t othersAt = textsAt + size_t(residents) * kMessageTextBytes;
  if (othersAt + size_t(others) * kMessageTextBytes > file.size()) return fail(error, "the message table is damaged");
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = file.data() + messagesAt + i * kMessageIndexEntryBytes;
    int number = getInt16(e);
    bool resident = getInt16(e + 2) == kMessageResident;
    size_t offset = getUint16(e + 4);
    size_t textAt = (resident ? textsAt : othersAt) + offset;
    if (textAt + kMessageTextBytes > file.size()) return fail(error, "a message text lies outside the file");
    const char* text = reinterpret_cast<const char*>(file.data() + textAt);
    size_t n = 0;
    while (n < size_t(kMessageTextBytes) && text[n] != '\0') ++n;
    d.messages.push_back(MessageSpec{number, std::string(text, n), resident});
  }

  if (dir.menuStateOffset != 0) {
    d.writeMenuState = true;
    Stream s(file, at(dir.menuStateOffset));
    std::string state;
    if (!s.text(&state) || !s.finish()) return fail(error, "the menu state is damaged");
    d.menuState.assign(state.begin(), state.end());
  }
  *out = std::move(result);
  return true;
}

bool readInitialValues(const std::vector<uint8_t>& file, std::vector<DataCell>* out) {
  Wk1MemorySource source{file.data(), file.size(), 0};
  auto reader = std::make_unique<Wk1Reader>();
  wk1ReaderStart(*reader, wk1MemoryInput(&source));
  auto record = std::make_unique<Wk1Record>();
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
    if (record->type < kWk1Blank || record->type > kWk1Label || !wk1CellOf(*record, &cell)) continue;
    DataCell d{int16_t(corner.firstColumn + cell.column + 1), int16_t(corner.firstRow + cell.row + 1), {}, false};
    const uint8_t* value = record->body + kWk1CellBytes;
    switch (record->type) {
      case kWk1Blank: d.value = specialEntry(EntryKind::kEmpty); break;
      case kWk1Integer: d.value = longEntry(getInt16(value)); break;
      case kWk1Number: {
        double real = 0;
        Wk1Value kind = wk1ClassifyValue(value, false, &real);
        d.value = kind == Wk1Value::kErr ? specialEntry(EntryKind::kErr)
                  : kind == Wk1Value::kNa ? specialEntry(EntryKind::kNa)
                                          : realEntry(real);
        break;
      }
      case kWk1Label: {
        std::string_view text = wk1TextOf(*record);
        LabelAlignment alignment = kAlignLeft;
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
