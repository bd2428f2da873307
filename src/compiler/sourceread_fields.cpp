// The source reader's common helpers: positions and errors, the typed
// fields every section reads, raw byte patches, and cell and range names
// (the public parseCellName and its kin of compiler/source.h).
#include "compiler/sourceread_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/cp437.h"

namespace sourceread {

// Gives the section readers their typed access to TOML tables. A helper that finds a wrong value
// records the problem with its place in the Reader's error list and returns false or null; the
// field helpers return the same for an absent field but record nothing. On failure the caller's
// output stays unwritten, so defaults set beforehand survive. Strings pass through engineText on
// their way out. The cell and range name functions at the end need no Reader and report failure by
// their result alone.
SourcePosition positionOf(const Reader& r, const toml::source_region& region) {
  return SourcePosition{r.file, int(region.begin.line), int(region.begin.column)};
}

SourcePosition positionOf(const Reader& r, const toml::node& node) { return positionOf(r, node.source()); }

// Only adds to the list and returns, so reading goes on and one run can report many problems.
// Callers compare the list's size to learn whether something failed.
void error(Reader& r, const SourcePosition& where, std::string message) {
  r.errors->push_back(SourceProblem{where, std::move(message)});
}

void error(Reader& r, const toml::node& node, std::string message) {
  error(r, positionOf(r, node), std::move(message));
}

std::string positionText(const SourcePosition& p) {
  return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

// Unknown fields of a table are errors: a misspelt field would otherwise
// be ignored without a word.
void checkFields(Reader& r, const toml::table& table, const std::vector<std::string_view>& known,
                 std::string_view what) {
  for (auto&& [key, node] : table) {
    if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
      std::string list;
      for (std::string_view k : known) list += (list.empty() ? "" : ", ") + std::string(k);
      // Points at the key rather than its value, since the name is what is wrong.
      error(r, positionOf(r, key.source()),
            "unknown field \"" + std::string(key.str()) + "\" in " + std::string(what) + " (known: " + list + ")");
    }
  }
}

// Null means either that the field is absent, which is no error, or that it has another type,
// which has been reported. Callers can skip the section in both cases.
const toml::table* tableField(Reader& r, const toml::table& parent, std::string_view name) {
  const toml::node* node = parent.get(name);
  if (node == nullptr) return nullptr;
  if (!node->is_table()) {
    error(r, *node, "\"" + std::string(name) + "\" must be a table");
    return nullptr;
  }
  return node->as_table();
}

const toml::array* arrayField(Reader& r, const toml::table& parent, std::string_view name) {
  const toml::node* node = parent.get(name);
  if (node == nullptr) return nullptr;
  if (!node->is_array()) {
    error(r, *node, "\"" + std::string(name) + "\" must be an array");
    return nullptr;
  }
  return node->as_array();
}

// The engine's texts are code page 437: the source's UTF-8 is mapped onto
// it, and a character the page lacks is an error.
bool engineText(Reader& r, const toml::node& node, std::string_view utf8, std::string* out) {
  std::string text;
  // The loop has no step of its own: decodeUtf8 moves i past the character it reads, which may
  // take several bytes.
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = decodeUtf8(utf8, i);
    // ASCII is the same in both sets and is copied directly. This also leaves 0 free below to mean
    // that the page lacks the character.
    if (c < 0x80) {
      text += char(c);
      continue;
    }
    // One character becomes one byte: U+00E9 (é) turns into 0x82, while U+20AC (the euro sign) has
    // no place in the page. Later length checks therefore count characters.
    uint8_t b = unicodeToCp437(c, 0);
    if (b == 0) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", unsigned(c));
      error(r, node, std::string("the character ") + code + " is not in the engine's character set (code page 437)");
      return false;
    }
    text += char(b);
  }
  *out = std::move(text);
  return true;
}

// The text is handed out in code page 437, so it must not be passed through engineText a second
// time.
bool stringOf(Reader& r, const toml::node& node, std::string_view what, std::string* out) {
  if (auto s = node.value<std::string>(); s && node.is_string()) return engineText(r, node, *s, out);
  error(r, node, std::string(what) + " must be a string");
  return false;
}

bool stringField(Reader& r, const toml::table& t, std::string_view name, std::string* out) {
  const toml::node* node = t.get(name);
  return node != nullptr && stringOf(r, *node, "\"" + std::string(name) + "\"", out);
}

bool integerOf(Reader& r, const toml::node& node, std::string_view what, long lo, long hi, long* out) {
  // A number written with a decimal point is refused even if it is whole, such as 5.0.
  if (!node.is_integer()) {
    error(r, node, std::string(what) + " must be a whole number");
    return false;
  }
  int64_t v = *node.value<int64_t>();
  // Both limits are allowed values. The test runs on the 64-bit number, before the conversion to
  // long, which has only 32 bits on some platforms.
  if (v < lo || v > hi) {
    error(r, node, std::string(what) + " must lie from " + std::to_string(lo) + " to " + std::to_string(hi));
    return false;
  }
  *out = long(v);
  return true;
}

bool integerField(Reader& r, const toml::table& t, std::string_view name, long lo, long hi, long* out) {
  const toml::node* node = t.get(name);
  return node != nullptr && integerOf(r, *node, "\"" + std::string(name) + "\"", lo, hi, out);
}

// The result tells whether the field was read, not what it holds: a field given as false returns
// true and writes false.
bool boolField(Reader& r, const toml::table& t, std::string_view name, bool* out) {
  const toml::node* node = t.get(name);
  if (node == nullptr) return false;
  if (!node->is_boolean()) {
    error(r, *node, "\"" + std::string(name) + "\" must be true or false");
    return false;
  }
  *out = *node->value<bool>();
  return true;
}

// One of a list of words; its index.
bool choiceField(Reader& r, const toml::table& t, std::string_view name,
                 std::initializer_list<std::string_view> words, int* out) {
  std::string text;
  if (!stringField(r, t, name, &text)) return false;
  // Callers use the index as a code, so the order of their words matters: "label" in real,
  // integer, label, plain gives 2. Case has to match.
  int i = 0;
  for (std::string_view w : words) {
    if (w == text) {
      *out = i;
      return true;
    }
    ++i;
  }
  std::string list;
  for (std::string_view w : words) list += (list.empty() ? "\"" : ", \"") + std::string(w) + "\"";
  error(r, *t.get(name), "\"" + std::string(name) + "\" must be one of " + list + ", not \"" + text + "\"");
  return false;
}

// [{ offset = N, bytes = [..] }, ...] applied over `block`.
void readRawPatches(Reader& r, const toml::table& t, std::vector<uint8_t>& block, std::string_view what) {
  const toml::array* patches = arrayField(r, t, "raw");
  if (patches == nullptr) return;
  // Patches are applied in the order written, so where two overlap the later one wins.
  for (const toml::node& p : *patches) {
    if (!p.is_table()) {
      error(r, p, "each raw patch is a table { offset = N, bytes = [...] }");
      continue;
    }
    const toml::table& patch = *p.as_table();
    checkFields(r, patch, {"offset", "bytes"}, "a raw patch");
    long offset = 0;
    // The offset has to lie inside the block, 0 to 15 for 16 bytes; an empty block accepts none.
    if (!integerField(r, patch, "offset", 0, long(block.size()) - 1, &offset)) {
      // integerField is silent about an absent field, so that case gets its own message.
      if (!patch.get("offset")) error(r, p, "a raw patch needs an offset");
      continue;
    }
    const toml::array* bytes = arrayField(r, patch, "bytes");
    if (bytes == nullptr) {
      error(r, p, "a raw patch needs its bytes");
      continue;
    }
    size_t at = size_t(offset);
    for (const toml::node& b : *bytes) {
      long v = 0;
      if (!integerOf(r, b, "a byte", 0, 255, &v)) continue;
      // With 16 bytes, offset = 14 and three values, the first two go to 14 and 15 and the third
      // is reported; what was written stays.
      if (at >= block.size()) {
        error(r, b, "the patch runs past the end of the " + std::string(what));
        break;
      }
      block[at++] = uint8_t(v);
    }
  }
}

// Wraps parseCellName for the source: column and row are written only if the text is a valid
// address, and each failure is reported at the node.
bool readCellOf(Reader& r, const toml::node& node, std::string_view what, int* column, int* row) {
  std::string text;
  if (!stringOf(r, node, what, &text)) return false;
  if (!parseCellName(text, column, row)) {
    error(r, node, "\"" + text + "\" is no cell address (A1 to IV32000)");
    return false;
  }
  return true;
}

}  // namespace sourceread

// ---------------------------------------------------------------------------
// Cell names

bool parseCellName(std::string_view text, int* column, int* row) {
  size_t i = 0;
  int c = 0;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
    char ch = char(std::toupper(static_cast<unsigned char>(text[i])));
    // Letters count as digits from 1 to 26 with no zero: "IV" is 9 * 26 + 22 = 256.
    c = c * 26 + (ch - 'A' + 1);
    // Testing inside the loop keeps the number small however long the text is; the row loop below
    // does the same.
    if (c > kLastSheetColumn) return false;
    ++i;
  }
  if (i == 0 || i > 2) return false;
  long rw = 0;
  size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    rw = rw * 10 + (text[i] - '0');
    if (rw > kLastSheetRow) return false;
    ++i;
    ++digits;
  }
  // Refuses a name without digits ("A"), with text after them ("A1x"), row 0, and a leading zero
  // ("A01"), so a cell has one spelling apart from case.
  if (digits == 0 || i != text.size() || rw < 1 || text[text.size() - digits] == '0') return false;
  *column = c;
  *row = int(rw);
  return true;
}

// Reads "B2" as a range of one cell, "A1..C5" by its two corners, and "A1..C*" as a range with no
// fixed last row, stored as -1.
bool parseRangeName(std::string_view text, CellRange* range) {
  size_t dots = text.find("..");
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  if (dots == std::string_view::npos) {
    if (!parseCellName(text, &c1, &r1)) return false;
    *range = CellRange{int16_t(c1), int16_t(r1), int16_t(c1), int16_t(r1)};
    return true;
  }
  std::string_view first = text.substr(0, dots), second = text.substr(dots + 2);
  if (!parseCellName(first, &c1, &r1)) return false;
  if (!second.empty() && second.back() == '*') {
    int dummy = 0;
    std::string letters(second.substr(0, second.size() - 1));
    // The added "1" completes the address so that parseCellName can check the column; the row it
    // yields is thrown away. For "A1..*" only "1" is left, which is refused.
    if (!parseCellName(letters + "1", &c2, &dummy)) return false;
    r2 = -1;
  } else if (!parseCellName(second, &c2, &r2)) {
    return false;
  }
  *range = CellRange{int16_t(c1), int16_t(r1), int16_t(c2), int16_t(r2)};
  return true;
}

// The reverse of the letter count in parseCellName, with 1 taken off first because there is no
// zero digit: 26 gives "Z", 27 gives "AA", and 256 gives 255 / 26 = 9, "I", and 255 % 26 = 21,
// "V".
std::string columnNameText(int column) {
  std::string out;
  if (column > 26) out += char('A' + (column - 1) / 26 - 1);
  out += char('A' + (column - 1) % 26);
  return out;
}

std::string cellNameText(int column, int row) { return columnNameText(column) + std::to_string(row); }

std::string rangeNameText(const CellRange& r) {
  std::string first = cellNameText(r.firstColumn, r.firstRow);
  // Comes before the other forms because -1 is a mark and not a row; written as a number it would
  // give "C-1".
  if (r.lastRow == -1) return first + ".." + columnNameText(r.lastColumn) + "*";
  // A range of one cell is written as the plain address, which parseRangeName reads back to the
  // same range.
  if (r.firstColumn == r.lastColumn && r.firstRow == r.lastRow) return first;
  return first + ".." + cellNameText(r.lastColumn, r.lastRow);
}
