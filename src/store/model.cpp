// Worksheet model: label prefixes, record payload access, the address and
// range text reader and writer, range names and the row adjustment rules.
#include "store/model.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "vm/vm.h"

// Turns worksheet text and packed record bytes into typed values and back: label prefixes, cell
// payloads, addresses, ranges and range names, and it shifts ranges when rows come or go. Address
// reading is the base: parseAddress builds on readAddress, and parseRange tries both before it
// looks the text up as a range name. The used area in `sheet` bounds checked addresses and closes
// open-ended ranges, so it must be current before those calls. The readers leave their outcome in
// sharedErrorFlag, and names are reachable only after setRangeNameSource has supplied a table.
WorksheetValues sheet;
int sharedErrorFlag = 0;

void resetWorksheetValues() { sheet = WorksheetValues{}; }

// Takes an int so that a whole stored word is compared before narrowing. The repeat and bar
// prefixes are not accepted as a default and become the apostrophe.
char normalisedLabelPrefix(int value) {
  if (value == '\'' || value == '"' || value == '^') return char(value);
  return '\'';
}

// ---------------------------------------------------------------------------
// Label prefixes

namespace {

struct PrefixEntry {
  char prefix;
  LabelAlignment alignment;
};
// Searched in both directions. Each prefix and each alignment occurs once, which makes the two
// lookups inverses of each other.
constexpr PrefixEntry kPrefixes[] = {
    {'\'', kAlignLeft}, {'"', kAlignRight}, {'^', kAlignCentre},
    {'\\', kAlignRepeat}, {'|', kAlignBar},
};

}  // namespace

char prefixForAlignment(int alignment) {
  for (const PrefixEntry& e : kPrefixes) {
    if (e.alignment == alignment) return e.prefix;
  }
  return '\'';
}

bool alignmentForPrefix(char c, LabelAlignment* alignment) {
  for (const PrefixEntry& e : kPrefixes) {
    if (e.prefix == c) {
      *alignment = e.alignment;
      return true;
    }
  }
  return false;
}

LabelAlignment splitLabelPrefix(std::string_view typed, std::string_view* text) {
  LabelAlignment alignment = kAlignLeft;
  // Only one character is taken as the prefix: "^^x" gives kAlignCentre and the text "^x".
  if (!typed.empty() && alignmentForPrefix(typed.front(), &alignment)) {
    *text = typed.substr(1);
    return alignment;
  }
  *text = typed;
  // The default prefix is normalised at start, but the field is writable.
  alignmentForPrefix(normalisedLabelPrefix(sheet.defaultLabelPrefix), &alignment);
  return alignment;
}

// The prefix is written even for left alignment, so a text that itself begins with a prefix
// character survives being split again by splitLabelPrefix.
std::string prefixedLabelText(int alignment, std::string_view text) {
  std::string out(1, prefixForAlignment(alignment));
  out.append(text);
  return out;
}

// ---------------------------------------------------------------------------
// Record payload, little endian whatever the record came from

namespace {

// Payload index of record offset 6, 8 and 10.
constexpr int kAt6 = 2, kAt8 = 4, kAt10 = 6;

uint16_t getWord(const CellRecord& r, int at) {
  return uint16_t(r.payload[at] | (r.payload[at + 1] << 8));
}

void putWord(CellRecord& r, int at, uint16_t value) {
  r.payload[at] = uint8_t(value);
  r.payload[at + 1] = uint8_t(value >> 8);
}

std::string_view payloadChars(const CellRecord& r, int at, size_t count) {
  return std::string_view(reinterpret_cast<const char*>(r.payload + at), count);
}

}  // namespace

uint16_t payloadTextLength(const CellRecord& r) { return getWord(r, 0); }
void setPayloadTextLength(CellRecord& r, uint16_t length) { putWord(r, 0, length); }

std::string_view payloadInlineText(const CellRecord& r) {
  size_t n = payloadTextLength(r);
  // Beyond six characters only the first two are text; the four bytes after them hold the chunk
  // offset and buffer.
  return payloadChars(r, kAt6, n <= size_t(kInlineTextMax) ? n : 2);
}

bool setPayloadInlineText(CellRecord& r, std::string_view text) {
  if (text.size() > size_t(kInlineTextMax)) return false;
  if (!text.empty()) std::memcpy(r.payload + kAt6, text.data(), text.size());
  return true;
}

uint16_t payloadChunkOffset(const CellRecord& r) { return getWord(r, kAt8); }
uint16_t payloadChunkBuffer(const CellRecord& r) { return getWord(r, kAt10); }

// These four bytes are also where characters 3 to 6 of an inline text lie, so a record can hold
// one or the other, not both.
void setPayloadChunk(CellRecord& r, uint16_t offset, uint16_t buffer) {
  putWord(r, kAt8, offset);
  putWord(r, kAt10, buffer);
}

uint16_t payloadRunCount(const CellRecord& r) { return getWord(r, kAt6); }
void setPayloadRunCount(CellRecord& r, uint16_t count) { putWord(r, kAt6, count); }

std::string_view payloadRunInlineText(const CellRecord& r) {
  // The stored length includes 2 for the row count word: length 6 means four characters, and a
  // length below 3 gives an empty text.
  int n = int(payloadTextLength(r)) - 2;
  if (n <= 0 || n > kRunInlineTextMax) return {};
  return payloadChars(r, kAt8, size_t(n));
}

// Leaves the length word alone; for payloadRunInlineText to read the text back, it must be set to
// the text size plus 2.
bool setPayloadRunInlineText(CellRecord& r, std::string_view text) {
  if (text.size() > size_t(kRunInlineTextMax)) return false;
  std::memcpy(r.payload + kAt8, text.data(), text.size());
  return true;
}

int labelChunkCount(int length) {
  if (length <= kInlineTextMax) return 0;
  if (length <= 14) return 1;
  // Lengths 15 to 24 need two chunks and 25 needs three. Subtracting 5 accounts for the two
  // characters in the record and for the last chunk, which may hold 12 instead of 10.
  return (length - 5) / 10 + 1;
}

int labelChunkCharacters(int length, int index) {
  int k = labelChunkCount(length);
  if (index < 0 || index >= k) return 0;
  if (index < k - 1) return kChunkCharacters;
  // The last chunk takes what the full ones leave: length 24 has 22 characters in the chain, 10 in
  // the first chunk and 12 in the last.
  return (length - 2) - kChunkCharacters * (k - 1);
}

// ---------------------------------------------------------------------------
// Address text

namespace {

// Both limits are tested while reading, so long input cannot overflow the int, and the results fit
// the int16_t fields of CellAddress.
constexpr int kLetterValueLimit = 260;
constexpr int kRowDigitLimit = 3200;

// Records a reader failure: the flag, and error 10 unless silent.
void addressFailure(size_t consumed, bool silent) {
  // Adding 1 keeps a failure at the very first character distinct from 0, which means success.
  sharedErrorFlag = 1 + int(consumed);
  if (!silent) reportStoreError(kErrBadAddress);
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

int readAddress(std::string_view text, bool unchecked, CellAddress* out, bool silent) {
  size_t i = 0;
  int column = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '$') continue;
    if (!isAsciiLetter(c)) break;
    // Base 26 with digits 1 to 26 and no zero: "IV" is 9 * 26 + 22 = 256.
    column = column * 26 + (asciiUpper(c) - 'A' + 1);
    if (column > kLetterValueLimit) {
      addressFailure(i, silent);
      return 0;
    }
  }
  int row = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '$') continue;
    // The limit is tested before the digit is added, so 3200 may still grow to 32009. In "A320000"
    // reading stops before the last zero with six characters consumed, which parseAddress then
    // refuses as trailing text.
    if (c < '0' || c > '9' || row > kRowDigitLimit) break;
    row = row * 10 + (c - '0');
  }
  bool inside = column >= 1 && row >= 1 &&
                (unchecked || (column <= sheet.lastColumnInUse && row <= sheet.lastRowInUse));
  if (!inside) {
    addressFailure(i, silent);
    return 0;
  }
  *out = CellAddress{int16_t(column), int16_t(row)};
  sharedErrorFlag = 0;
  return int(i);
}

bool parseAddress(std::string_view text, bool unchecked, CellAddress* out, bool silent) {
  CellAddress address{};
  int consumed = readAddress(text, unchecked, &address, silent);
  if (consumed == 0) return false;
  if (size_t(consumed) != text.size()) {
    // readAddress has just cleared the flag, so the failure must be recorded again: "A1x" leaves
    // it at 3.
    addressFailure(size_t(consumed), silent);
    return false;
  }
  *out = address;
  return true;
}

int writeAddressText(CellAddress address, char buffer[kAddressTextBytes]) {
  int column = address.column, row = address.row;
  if (column < 1 || column > 26 * 27 || row < 1) {
    buffer[0] = '\0';
    return 0;
  }
  int n = 0;
  if (column <= 26) {
    buffer[n++] = char('A' + column - 1);
  } else {
    // Subtracting 1 before dividing keeps multiples of 26 with the right first letter: column 52
    // gives "AZ", not "BZ". The remainder 0 stands for Z.
    buffer[n++] = char('A' + (column - 1) / 26 - 1);
    int second = column % 26;
    buffer[n++] = second == 0 ? 'Z' : char('A' + second - 1);
  }
  char digits[5];
  int d = 0;
  // Digits come out lowest first and are copied back in reverse. An int16_t row has at most five,
  // which fits the array.
  for (; row > 0; row /= 10) digits[d++] = char('0' + row % 10);
  while (d > 0) buffer[n++] = digits[--d];
  buffer[n] = '\0';
  return n;
}

std::string addressText(CellAddress address) {
  char buffer[kAddressTextBytes];
  int n = writeAddressText(address, buffer);
  return std::string(buffer, size_t(n));
}

std::string rangeText(const CellRange& range) {
  return addressText({range.firstColumn, range.firstRow}) + ".." +
         addressText({range.lastColumn, range.lastRow});
}

// ---------------------------------------------------------------------------
// Range text

bool parseRange(std::string_view text, CellRange* out) {
  CellAddress first{}, second{};
  // Addresses win over names: a range name spelled like an address inside the used area is not
  // found by this function.
  if (parseAddress(text, false, &first, true)) {
    *out = CellRange{first.column, first.row, first.column, first.row};
    return true;
  }

  // Reads again to learn where the first address ends. For "A1..B5" that is 2, and the second
  // address starts at 4, after the full stops.
  size_t consumed = size_t(readAddress(text, false, &first, true));
  if (consumed > 0 && consumed < text.size() && text[consumed] == '.') {
    size_t rest = text.find_first_not_of('.', consumed);
    if (rest != std::string_view::npos &&
        parseAddress(text.substr(rest), false, &second, true)) {
      *out = CellRange{first.column, first.row, second.column, second.row};
      return true;
    }
  }

  int row = text.empty() ? 0 : findRangeName(text);
  // Results below 1 mean that the name is missing or the table is unreadable. On success the flag
  // has to be cleared, because the address attempts above left it set.
  if (row >= 1 && rangeNameRange(row, out)) {
    sharedErrorFlag = 0;
    return true;
  }
  sharedErrorFlag = 1 + int(text.size());
  return false;
}

// ---------------------------------------------------------------------------
// Range names

namespace {

constexpr size_t kEntryTailBytes = 6;   // two column bytes, two row words
const RangeNameSource* rangeNameSource = nullptr;

// Byte order over the shorter length; a shorter prefix sorts first.
int compareNames(std::string_view a, std::string_view b) {
  // memcmp compares bytes as unsigned, and the table must be sorted in this same order or the
  // binary search goes astray.
  size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string asciiUpperCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

int16_t getEntryWord(std::string_view text, size_t at) {
  // The uint8_t casts stop sign extension: where char is signed, a low byte of 0x80 or more would
  // otherwise fill the high byte with ones.
  return int16_t(uint16_t(uint8_t(text[at]) | (uint8_t(text[at + 1]) << 8)));
}

void putEntryWord(std::string* text, int16_t value) {
  text->push_back(char(uint8_t(uint16_t(value))));
  text->push_back(char(uint8_t(uint16_t(value) >> 8)));
}

}  // namespace

void setRangeNameSource(const RangeNameSource* source) { rangeNameSource = source; }

int findRangeName(std::string_view name) {
  const RangeNameSource* source = rangeNameSource;
  // A missing source or callback counts as an empty table, so the search is skipped and the result
  // is -1.
  int count = (source && source->count && source->entryText) ? source->count() : 0;
  std::string key = asciiUpperCopy(name);
  int low = 1, high = std::max(count, 0);
  std::string entry;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    // Without this row neither a match nor an insertion place can be trusted, so 0 stands apart
    // from both kinds of result.
    if (!source->entryText(middle, &entry)) return 0;
    // A damaged entry shorter than its tail reads as the empty name.
    std::string_view stored(entry);
    stored = stored.substr(0, stored.size() >= kEntryTailBytes ? stored.size() - kEntryTailBytes : 0);
    int c = compareNames(key, stored);
    if (c == 0) return middle;
    if (c < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  // When the search ends, low is the first row whose name sorts after the key. With A, C, E in the
  // table, D moves low to 2, then 3, and gives -3.
  return -low;
}

bool decodeRangeNameEntry(std::string_view text, std::string* name, CellRange* range) {
  if (text.size() <= kEntryTailBytes) return false;
  size_t n = text.size() - kEntryTailBytes;
  *name = std::string(text.substr(0, n));
  // Columns are stored less 1 so that 256 fits in a byte: a stored 255 is column 256.
  range->firstColumn = int16_t(uint8_t(text[n]) + 1);
  range->lastColumn = int16_t(uint8_t(text[n + 1]) + 1);
  range->firstRow = getEntryWord(text, n + 2);
  range->lastRow = getEntryWord(text, n + 4);
  return true;
}

bool encodeRangeNameEntry(std::string_view name, const CellRange& range, std::string* text) {
  // Only columns are checked, since they must fit a byte after subtracting 1. Rows are written as
  // given, so a last row of -1 stays in the entry.
  auto isColumn = [](int c) { return c >= 1 && c <= kLastSheetColumn; };
  if (name.empty() || !isColumn(range.firstColumn) || !isColumn(range.lastColumn)) return false;
  std::string out = asciiUpperCopy(name);
  out.push_back(char(uint8_t(range.firstColumn - 1)));
  out.push_back(char(uint8_t(range.lastColumn - 1)));
  putEntryWord(&out, range.firstRow);
  putEntryWord(&out, range.lastRow);
  *text = std::move(out);
  return true;
}

bool rangeNameRange(int row, CellRange* range) {
  const RangeNameSource* source = rangeNameSource;
  if (!source || !source->entryText || row < 1) return false;
  std::string entry, name;
  CellRange stored{};
  if (!source->entryText(row, &entry) || !decodeRangeNameEntry(entry, &name, &stored)) return false;
  // The open end is resolved at each lookup, so the range follows the used area while the table
  // keeps -1.
  if (stored.lastRow == -1) stored.lastRow = sheet.lastRowInUse;
  *range = stored;
  return true;
}

bool isHiddenRangeName(std::string_view name) { return !name.empty() && name.front() == '!'; }

// ---------------------------------------------------------------------------
// Range adjustment

namespace {

constexpr int kThroughLastRow = -1;

// Rows pushed past the int16_t range stop at its end instead of wrapping: 32760 moved down by 20
// becomes 32767.
int16_t clampRow(int row) { return int16_t(std::clamp(row, -32768, 32767)); }

// The rows of a range as the rules see them (r1 upper, r2 lower or -1),
// and how to put them back into the fields they came from.
struct RowPair {
  int r1, r2;
  bool swapped;
};

RowPair rowsOf(const CellRange& range) {
  int first = range.firstRow, last = range.lastRow;
  // Only two real rows can be upside down. Without these tests a last row of -1 would look smaller
  // than the first row and be swapped.
  if (last != kThroughLastRow && first >= 1 && last >= 1 && first > last) return {last, first, true};
  return {first, last, false};
}

void storeRows(CellRange& range, const RowPair& rows) {
  range.firstRow = clampRow(rows.swapped ? rows.r2 : rows.r1);
  range.lastRow = clampRow(rows.swapped ? rows.r1 : rows.r2);
}

}  // namespace

void adjustRangeForInsertedRows(CellRange& range, int a, int b) {
  if (a < 1 || b < a) return;
  int n = b - a + 1;
  RowPair rows = rowsOf(range);
  // Testing against a - 1 makes a range ending just above the new rows grow: 5..9 becomes 5..11
  // when rows 10..11 are inserted. The first row moves only if it was at or below a.
  if (rows.r2 >= a - 1) {
    if (rows.r1 >= a) rows.r1 += n;
    rows.r2 += n;
  } else if (rows.r2 == kThroughLastRow) {
    // An open-ended range already takes in the new rows, so only its start can move and the -1
    // must stay.
    if (rows.r1 >= a) rows.r1 += n;
  } else {
    return;
  }
  storeRows(range, rows);
}

bool adjustRangeForDeletedRows(CellRange& range, int a, int b) {
  if (a < 1 || b < a) return true;
  int n = b - a + 1;
  RowPair rows = rowsOf(range);
  bool valid = true;
  // The range reaches below the deleted rows, so some of it survives. Deleting 3..7 from 5..20
  // moves the start to 3 and the end to 15, which are the old rows 8 to 20.
  if (rows.r2 > b) {
    if (rows.r1 > b) {
      rows.r1 -= n;
    } else if (rows.r1 >= a) {
      rows.r1 = a;
    }
    rows.r2 -= n;
  } else if (rows.r2 == kThroughLastRow) {
    if (rows.r1 > b) {
      rows.r1 -= n;
    } else if (rows.r1 >= a) {
      // The start was deleted, so the range survives only if used rows remain below b. Starting at
      // 5 with rows 3..7 deleted, a last used row of 10 gives a start of 3, while 7 leaves
      // nothing.
      if (sheet.lastRowInUse > b) {
        rows.r1 = a;
      } else {
        valid = false;
      }
    }
  } else if (rows.r2 < a) {
    return true;
  } else if (rows.r1 < a) {
    // Only the tail was deleted: 5..9 without rows 8..12 becomes 5..7.
    rows.r2 = a - 1;
  } else {
    valid = false;
  }
  if (!valid) {
    // Only firstRow is overwritten as the mark; the columns and the last row keep their old
    // values.
    range.firstRow = 0;
    return false;
  }
  storeRows(range, rows);
  return true;
}
