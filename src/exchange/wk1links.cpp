// File links: the link table's entries, the refresh that reads each linked
// file once, and the evaluation of "<<file>>reference" formula text.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/wk1.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "store/cellfunc.h"

namespace {

// Keeps file links as packed text entries in one column of the store and turns them into values by
// reading the linked data files. A refresh walks the table's rows, gathers neighbouring entries
// that name the same file, reads that file in one pass, then stores results in the target cells
// and writes the entries back. Evaluating a link typed in a formula takes the same path through a
// single scratch row and leaves the value on the evaluation stack. The sign of an entry's source
// column carries state during a read: zero is an unresolved name, positive is waiting, negative is
// delivered.
void put16(std::string& out, int v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char((v >> 8) & 0xFF));
}
// The cast to int16_t restores the sign: bytes FF FF give -1. The caller must ensure that at + 1
// lies inside the text.
int16_t get16(std::string_view text, size_t at) {
  return int16_t(uint8_t(text[at]) | (uint8_t(text[at + 1]) << 8));
}

}  // namespace

std::string linkEntryText(const LinkEntry& entry) {
  std::string out;
  put16(out, entry.sourceColumn);
  put16(out, entry.sourceRow);
  put16(out, entry.targetColumn);
  put16(out, entry.targetRow);
  out += entry.rangeName;
  out += entry.fileName;
  put16(out, int(entry.fileName.size()));
  return out;
}

// Leaves the entry untouched when the text is rejected. The ten bytes required are four leading
// words and the trailing file name length.
bool parseLinkEntry(std::string_view text, LinkEntry* entry) {
  if (text.size() < 10) return false;
  int f = get16(text, text.size() - 2);
  if (f < 0 || size_t(f) > text.size() - 10) return false;
  // The range name has no stored length; it is what remains. With 16 bytes and f = 4, n is 2: the
  // range name is bytes 8-9 and the file name bytes 10-13.
  size_t n = text.size() - 10 - size_t(f);
  entry->sourceColumn = get16(text, 0);
  entry->sourceRow = get16(text, 2);
  entry->targetColumn = get16(text, 4);
  entry->targetRow = get16(text, 6);
  entry->rangeName.assign(text.substr(8, n));
  entry->fileName.assign(text.substr(8 + n, size_t(f)));
  return true;
}

long linkFilesRead = 0;

int linkLastRow() { return layoutWord(kLayoutLinkLastRow); }

namespace {

struct LinkSlot {
  int row;            // of the link table
  LinkEntry entry;
  bool delivered = false;
  EntryValue value;
};

// findCell must come first, as cellText works on the cell it found.
bool readEntry(int row, LinkEntry* entry) {
  std::string text;
  return findCell(kFileLinkColumn, row) && cellText(&text) && parseLinkEntry(text, entry);
}

// Does nothing when the row has no cell, so a new row must be created beforehand.
void writeEntry(int row, const LinkEntry& entry) {
  if (findCell(kFileLinkColumn, row)) setCellText(linkEntryText(entry));
}

// A name with a slash anywhere is used as it stands, even a relative one.
std::string completedName(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  return pathJoin(currentDirectory(), name);
}

enum class GroupEnd : uint8_t { kRead, kNoFile, kInvalid };

// Reads one group's file in link mode; the slots get their values.
GroupEnd readGroup(std::vector<LinkSlot>& group) {
  std::string wanted = completedName(group.front().entry.fileName);
  std::string name = fileFindCaseless(wanted);
  if (name.empty() || !fileExists(name)) return GroupEnd::kNoFile;
  FileHandle file = fileOpen(name, FileAccess::Read, FileShare::Compat);
  if (file == kNoFile) return GroupEnd::kNoFile;
  ++linkFilesRead;

  // Once no slot waits for a name, name records are passed over without being decoded.
  auto unresolved = [&]() {
    for (const LinkSlot& s : group)
      if (s.entry.sourceColumn == 0) return true;
    return false;
  };
  size_t left = group.size();
  Wk1Pass end = wk1ReadFile(file, name, [&](const Wk1Record& record) {
    if (record.type == kWk1Name || record.type == kWk1NamedRange) {
      if (!unresolved()) return Wk1Step::kGoOn;
      Wk1Name n;
      if (!wk1NameOf(record, &n)) return Wk1Step::kDamaged;
      for (LinkSlot& s : group)
        if (s.entry.sourceColumn == 0 && wk1SameText(s.entry.rangeName, n.name)) {
          // File corners count from 0, entries from 1: column 1, row 4 becomes 2, 5. Cells already
          // passed are not revisited, so a name must precede its cell in the file.
          s.entry.sourceColumn = int16_t(n.range.firstColumn + 1);
          s.entry.sourceRow = int16_t(n.range.firstRow + 1);
        }
      return Wk1Step::kGoOn;
    }
    if (!wk1IsCellRecord(record.type) || record.type == kWk1TypedOver) return Wk1Step::kGoOn;
    Wk1CellValue v;
    if (!wk1RecordValue(record, true, &v)) return Wk1Step::kDamaged;
    // A formula with a text result has no value yet; the STRING record that follows delivers it.
    if (!v.use) return Wk1Step::kGoOn;
    int c = v.cell.column + 1, r = v.cell.row + 1;
    for (LinkSlot& s : group) {
      if (s.entry.sourceColumn <= 0 || s.entry.sourceColumn != c || s.entry.sourceRow != r) continue;
      // Negating marks the slot as served, so a later record for the same cell cannot replace the
      // value or lower the count twice.
      s.entry.sourceColumn = int16_t(-s.entry.sourceColumn);
      s.delivered = true;
      s.value = v.value;
      --left;
    }
    // Stopping early still counts as kDone. An unresolved name keeps the count above zero, so the
    // file is then read to its end.
    return left == 0 ? Wk1Step::kStop : Wk1Step::kGoOn;
  });
  fileClose(file);
  if (end == Wk1Pass::kDone) return GroupEnd::kRead;
  // A damaged file delivers nothing: every entry takes the fallback.
  for (LinkSlot& s : group) s.delivered = false;
  return GroupEnd::kInvalid;
}

// Fallbacks, the targets' results, and the entries made ready again.
void finishGroup(std::vector<LinkSlot>& group, GroupEnd end) {
  for (LinkSlot& s : group) {
    if (!s.delivered) {
      // ERR stands for a file that could not be opened or a name not found. A resolved cell that
      // delivered nothing gives 0, also when the file was damaged.
      bool err = end == GroupEnd::kNoFile || s.entry.sourceColumn == 0;
      s.value = err ? specialEntry(EntryKind::kErr) : longEntry(0);
    }
    int tc = s.entry.targetColumn, tr = s.entry.targetRow;
    // A target whose formula is marked detached keeps its present value.
    if (tc > 0 && findCell(tc, tr) && !(store.currentHeader & kFormulaDetached)) {
      storeFormulaResult(tc, tr, s.value);
      noteChangedCell(tc, tr);
    }
    // A named link goes back to unresolved so that the next read looks the name up again; an
    // address link gets its positive column back.
    if (!s.entry.rangeName.empty()) s.entry.sourceColumn = 0;
    else if (s.entry.sourceColumn < 0) s.entry.sourceColumn = int16_t(-s.entry.sourceColumn);
    writeEntry(s.row, s.entry);
  }
}

// The entries of rows first..last, group by group.
void readLinkRows(int first, int last, std::vector<LinkSlot>* done, std::string* invalidName) {
  std::vector<LinkSlot> group;
  auto flush = [&]() {
    if (group.empty()) return;
    GroupEnd end = readGroup(group);
    // The first damaged file is the one reported; later ones do not overwrite it.
    if (end == GroupEnd::kInvalid && invalidName && invalidName->empty())
      *invalidName = completedName(group.front().entry.fileName);
    finishGroup(group, end);
    if (done) done->insert(done->end(), group.begin(), group.end());
    group.clear();
  };
  for (int row = first; row <= last; ++row) {
    LinkSlot slot;
    slot.row = row;
    if (!readEntry(row, &slot.entry)) continue;
    // Sharing depends on neighbouring rows with identical names: rows A, A, B, A open A twice.
    if (!group.empty() && group.front().entry.fileName != slot.entry.fileName) flush();
    group.push_back(std::move(slot));
  }
  // The last group has no following row to trigger its flush.
  flush();
}

void pushEntryValue(const EntryValue& v) {
  switch (v.kind) {
    case EntryKind::kReal: pushReal(v.real); break;
    case EntryKind::kLong: pushLong(v.integer); break;
    case EntryKind::kText: pushString(v.text); break;
    case EntryKind::kEmpty: pushInteger(0); break;
    case EntryKind::kErr: pushErr(); break;
    case EntryKind::kNa: pushNa(); break;
  }
}

}  // namespace

void refreshFileLinks(std::string* invalidName) {
  int last = linkLastRow();
  // Values that came from other files reach every formula; without links
  // the recalculation is what the load asked for.
  if (last >= kLinkFirstRow) {
    readLinkRows(kLinkFirstRow, last, nullptr, invalidName);
    requestFullRecalc();
  }
  recalcAfterChange();
}

// Outputs may be null and are set only on success, each cut to kMaxLinkText. "+<<a>>B5" gives file
// "a" and reference "B5".
bool isFileLinkText(std::string_view text, std::string* fileName, std::string* reference) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.substr(0, 2) != "<<") return false;
  size_t close = text.find('>', 2);
  if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '>') return false;
  std::string_view file = text.substr(2, close - 2), ref = text.substr(close + 2);
  if (file.empty() || ref.empty()) return false;
  if (fileName) fileName->assign(file.substr(0, kMaxLinkText));
  if (reference) reference->assign(ref.substr(0, kMaxLinkText));
  return true;
}

// False leaves the text on the stack; true means it was replaced by a value or ERR.
bool evaluateFileLinkOnStack() {
  LinkEntry entry;
  std::string reference;
  if (!isFileLinkText(topText(), &entry.fileName, &reference)) return false;
  CellAddress address;
  if (parseAddress(reference, true, &address, true)) {
    entry.sourceColumn = address.column;
    entry.sourceRow = address.row;
  } else {
    entry.rangeName = reference;
  }
  // The scratch entry: made when missing, as the link table is the
  // store's own column.
  if (!findCell(kFileLinkColumn, kLinkScratchRow) &&
      !createCells(kFileLinkColumn, kLinkScratchRow, kFileLinkColumn, kLinkScratchRow, kKindPlainLabel))
    return false;
  writeEntry(kLinkScratchRow, entry);
  std::vector<LinkSlot> done;
  readLinkRows(kLinkScratchRow, kLinkScratchRow, &done, nullptr);
  popValue();
  // Nothing comes back when the scratch entry could not be read again from its cell.
  if (done.empty()) {
    pushErr();
    return true;
  }
  pushEntryValue(done.front().value);
  return true;
}
