// The source reader: TOML text to a SourceApplication.
//
// toml++ reads the syntax; everything after that is this file's: which
// tables and fields exist, what their values may be, and how cells,
// styles, names, macros and settings become records of the description.
// Every table is checked for fields this format does not know.
#include "compiler/source.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "formula/parser.h"
#include "functions/addins.h"
#include "platform/cp437.h"
#include "startup/stamp.h"
#include "compiler/menutree.h"
#include "compiler/styles.h"
#include "screen/format.h"
#include "store/cellfunc.h"
#include "store/intl.h"

namespace {

// ---------------------------------------------------------------------------
// The reader's state and its error helpers

struct Reader {
  std::string file;
  std::vector<SourceProblem>* errors;
  SourceApplication* app;
  std::map<std::string, int> styleIndex;          // style name -> index
  std::vector<bool> styleInput;                   // per index: cells are input cells
  std::map<std::pair<int, int>, SourcePosition> cellAt;   // cells given so far
  std::map<std::string, SourcePosition> nameAt;   // range names given so far
  char defaultPrefix = '\'';
};

SourcePosition positionOf(const Reader& r, const toml::source_region& region) {
  return SourcePosition{r.file, int(region.begin.line), int(region.begin.column)};
}
SourcePosition positionOf(const Reader& r, const toml::node& node) { return positionOf(r, node.source()); }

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
      error(r, positionOf(r, key.source()),
            "unknown field \"" + std::string(key.str()) + "\" in " + std::string(what) + " (known: " + list + ")");
    }
  }
}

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
  for (size_t i = 0; i < utf8.size();) {
    char32_t c = decodeUtf8(utf8, i);
    if (c < 0x80) {
      text += char(c);
      continue;
    }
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
  if (!node.is_integer()) {
    error(r, node, std::string(what) + " must be a whole number");
    return false;
  }
  int64_t v = *node.value<int64_t>();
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
  for (const toml::node& p : *patches) {
    if (!p.is_table()) {
      error(r, p, "each raw patch is a table { offset = N, bytes = [...] }");
      continue;
    }
    const toml::table& patch = *p.as_table();
    checkFields(r, patch, {"offset", "bytes"}, "a raw patch");
    long offset = 0;
    if (!integerField(r, patch, "offset", 0, long(block.size()) - 1, &offset)) {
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
      if (at >= block.size()) {
        error(r, b, "the patch runs past the end of the " + std::string(what));
        break;
      }
      block[at++] = uint8_t(v);
    }
  }
}

// ---------------------------------------------------------------------------
// Addresses

bool readCellOf(Reader& r, const toml::node& node, std::string_view what, int* column, int* row) {
  std::string text;
  if (!stringOf(r, node, what, &text)) return false;
  if (!parseCellName(text, column, row)) {
    error(r, node, "\"" + text + "\" is no cell address (A1 to IV32000)");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Styles

struct StyleFields {
  StyleWords words;
  bool input = false;
};

bool readStyleWords(Reader& r, const toml::table& t, StyleFields* out) {
  size_t before = r.errors->size();
  StyleWords w;
  if (const toml::array* raw = arrayField(r, t, "words")) {
    long v[3] = {0, 0, 0};
    if (raw->size() != 3) error(r, *t.get("words"), "\"words\" holds three numbers: attrWord, styleWord, numberWord");
    for (size_t i = 0; i < raw->size() && i < 3; ++i) integerOf(r, *raw->get(i), "a style word", 0, 65535, &v[i]);
    w = StyleWords{uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2])};
    for (std::string_view f : {"format", "decimals", "kind", "align", "sign", "always_point", "trim_zeros",
                               "blank_zero", "highlight", "hidden", "placeholder"})
      if (t.get(f)) error(r, *t.get(f), "\"" + std::string(f) + "\" cannot stand beside \"words\"");
    bool input = (w.attrWord & kAttrInputCell) != 0;
    if (boolField(r, t, "input", &input)) {
      if (input != ((w.attrWord & kAttrInputCell) != 0))
        error(r, *t.get("input"), "\"input\" disagrees with the input bit of \"words\"");
    }
    out->words = w;
    out->input = input;
    return r.errors->size() == before;
  }

  StyleChoice c;
  int format = 0;
  if (choiceField(r, t, "format",
                  {"default", "fixed", "scientific", "currency", "comma", "general", "bar", "percent", "date-time",
                   "yes-no"},
                  &format))
    c.format = StyleFormat(format);
  long decimals = 2;
  bool hasDecimals = integerField(r, t, "decimals", 0, 15, &decimals);
  long kind = 1;
  bool hasKind = integerField(r, t, "kind", 1, 9, &kind);
  std::string name = kStyleFormatNames[format];
  if (hasDecimals && !formatTakesDecimals(c.format))
    error(r, *t.get("decimals"), "the format \"" + name + "\" has no decimals");
  if (hasKind && c.format != StyleFormat::kDateTime) error(r, *t.get("kind"), "only the format \"date-time\" has a kind");
  c.decimals = int(decimals);
  c.kind = int(kind);
  int sign = 0;
  if (choiceField(r, t, "sign", {"minus", "plus", "parentheses", "credit-debit"}, &sign)) c.sign = StyleSign(sign + 1);
  boolField(r, t, "always_point", &c.alwaysPoint);
  boolField(r, t, "trim_zeros", &c.trimZeros);
  boolField(r, t, "blank_zero", &c.blankZero);
  boolField(r, t, "hidden", &c.hidden);
  boolField(r, t, "highlight", &c.highlight);
  choiceField(r, t, "align", {"left", "right", "centre", "repeat", "bar"}, &c.align);
  choiceField(r, t, "placeholder", {"blank", "underscore", "dots"}, &c.placeholder);
  boolField(r, t, "input", &c.input);
  w = composeStyle(c);
  bool input = c.input;
  out->words = w;
  out->input = input;
  return r.errors->size() == before;
}

const std::vector<std::string_view> kStyleFieldNames = {
    "name",       "format", "decimals", "kind",      "align",       "sign",  "always_point",
    "trim_zeros", "blank_zero", "input", "highlight", "hidden", "placeholder", "words"};

void readStyles(Reader& r, const toml::table& root) {
  const toml::array* styles = arrayField(r, root, "styles");
  ApplicationDescription& d = r.app->description;
  if (styles == nullptr) {
    // Without styles every cell shows in the window's default format.
    d.styles.push_back(StyleSpec{0, kStyleGeneral | kStyleUseDefault, 0});
    r.styleIndex["default"] = 0;
    r.styleInput.push_back(false);
    return;
  }
  if (styles->size() > kStyleTableSize) error(r, *root.get("styles"), "at most 256 styles");
  for (const toml::node& n : *styles) {
    if (!n.is_table()) {
      error(r, n, "each style is a table ([[styles]])");
      continue;
    }
    const toml::table& t = *n.as_table();
    checkFields(r, t, kStyleFieldNames, "a style");
    std::string name;
    if (!stringField(r, t, "name", &name)) {
      if (!t.get("name")) error(r, n, "a style needs a name");
      continue;
    }
    StyleFields f;
    readStyleWords(r, t, &f);
    if (r.styleIndex.count(name)) {
      error(r, *t.get("name"), "the style \"" + name + "\" is given twice");
      continue;
    }
    r.styleIndex[name] = int(d.styles.size());
    r.styleInput.push_back(f.input);
    d.styles.push_back(StyleSpec{f.words.attrWord, f.words.styleWord, f.words.numberWord});
  }
  if (d.styles.empty()) {
    d.styles.push_back(StyleSpec{0, kStyleGeneral | kStyleUseDefault, 0});
    r.styleInput.push_back(false);
  }
}

// ---------------------------------------------------------------------------
// Range names

void addName(Reader& r, const std::string& name, const CellRange& range, const SourcePosition& where) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (upper.empty() || upper.size() > 15) {
    error(r, where, "a range name has 1 to 15 characters: \"" + name + "\"");
    return;
  }
  auto [it, fresh] = r.nameAt.emplace(upper, where);
  if (!fresh) {
    error(r, where, "the range name \"" + upper + "\" is given twice (first at " + positionText(it->second) + ")");
    return;
  }
  r.app->description.rangeNames.push_back(RangeNameSpec{upper, range});
}

void readNames(Reader& r, const toml::table& root) {
  const toml::table* names = tableField(r, root, "names");
  if (names == nullptr) return;
  for (auto&& [key, node] : *names) {
    std::string text;
    if (!stringOf(r, node, "a range", &text)) continue;
    CellRange range;
    if (!parseRangeName(text, &range)) {
      error(r, node, "\"" + text + "\" is no range (A1, A1..C5 or A5..C*)");
      continue;
    }
    addName(r, std::string(key.str()), range, positionOf(r, key.source()));
  }
}

// ---------------------------------------------------------------------------
// Cells

bool startsValue(char c) { return std::string_view("0123456789+-.(@#$").find(c) != std::string_view::npos; }

bool claimCell(Reader& r, int column, int row, const SourcePosition& where) {
  auto [it, fresh] = r.cellAt.emplace(std::pair<int, int>(column, row), where);
  if (!fresh) {
    error(r, where, cellNameText(column, row) + " is given twice (first at " + positionText(it->second) + ")");
    return false;
  }
  return true;
}

// What one cell's value says before the cell's other fields are applied.
struct CellValue {
  enum Kind { kNone, kNumber, kPlainLabel, kStyledLabel, kFormula } kind = kNone;
  EntryValue value;            // kNumber, kStyledLabel
  LabelAlignment alignment = kAlignLeft;
  std::string text;            // labels and formulas
};

bool classifyString(Reader& r, const std::string& s, CellValue* v) {
  LabelAlignment alignment;
  if (!s.empty() && alignmentForPrefix(s[0], &alignment)) {
    v->kind = CellValue::kPlainLabel;
    v->alignment = alignment;
    v->text = s.substr(1);
    return true;
  }
  if (!s.empty() && startsValue(s[0])) {
    StackEntry n{};
    if (readNumberText(s, &n)) {
      v->kind = CellValue::kNumber;
      if (n.kind == ValueKind::kInteger) v->value = longEntry(n.integer);
      else if (n.kind == ValueKind::kLong) v->value = longEntry(n.longValue);
      else v->value = realEntry(n.real);
      return true;
    }
    v->kind = CellValue::kFormula;
    v->text = s;
    return true;
  }
  LabelAlignment prefix = kAlignLeft;
  alignmentForPrefix(r.defaultPrefix, &prefix);
  v->kind = CellValue::kPlainLabel;
  v->alignment = prefix;
  v->text = s;
  return true;
}

bool plainValue(Reader& r, const toml::node& node, CellValue* v) {
  if (node.is_integer()) {
    int64_t n = *node.value<int64_t>();
    if (n < INT32_MIN || n > INT32_MAX) {
      v->kind = CellValue::kNumber;
      v->value = realEntry(double(n));
      return true;
    }
    v->kind = CellValue::kNumber;
    v->value = longEntry(int32_t(n));
    return true;
  }
  if (node.is_floating_point()) {
    double x = *node.value<double>();
    if (!std::isfinite(x)) {
      error(r, node, "a cell's number must be finite");
      return false;
    }
    v->kind = CellValue::kNumber;
    v->value = realEntry(x);
    return true;
  }
  std::string text;
  if (node.is_string()) return engineText(r, node, *node.value<std::string>(), &text) && classifyString(r, text, v);
  error(r, node, "a cell holds a number, a text (label, number or formula as typed) or a table");
  return false;
}

const std::vector<std::string_view> kCellFields = {
    "value",       "formula", "label",  "style",    "input",    "kind",   "state",         "hidden",
    "colour_mark", "attribute_mark", "shared", "pointer_stop", "detached", "rows", "arithmetic"};

// One cell from a value or an inline table.
void readCell(Reader& r, int column, int row, const toml::node& node) {
  SourcePosition where = positionOf(r, node);
  if (!claimCell(r, column, row, where)) return;
  ApplicationDescription& d = r.app->description;
  size_t before = r.errors->size();
  CellValue v;
  const toml::table* t = node.as_table();
  if (t == nullptr) {
    if (!plainValue(r, node, &v)) return;
  } else {
    checkFields(r, *t, kCellFields, "a cell");
    int given = 0;
    if (const toml::node* value = t->get("value")) {
      ++given;
      plainValue(r, *value, &v);
    }
    if (const toml::node* formula = t->get("formula")) {
      ++given;
      if (stringOf(r, *formula, "\"formula\"", &v.text)) v.kind = CellValue::kFormula;
    }
    if (const toml::node* label = t->get("label")) {
      ++given;
      std::string text;
      if (stringOf(r, *label, "\"label\"", &text)) {
        v.kind = CellValue::kStyledLabel;
        v.value = textEntry(text);
      }
    }
    if (given > 1) error(r, where, "a cell has one of \"value\", \"formula\" and \"label\"");
  }

  // Fields of the table form.
  auto flag = [&](std::string_view name) {
    bool on = false;
    return t != nullptr && boolField(r, *t, name, &on) && on;
  };
  int style = 0;
  bool styleGiven = false;
  if (t != nullptr && t->get("style")) {
    std::string name;
    if (stringField(r, *t, "style", &name)) {
      auto it = r.styleIndex.find(name);
      if (it == r.styleIndex.end()) error(r, *t->get("style"), "no style is named \"" + name + "\"");
      else style = it->second, styleGiven = true;
    }
  }
  bool input = style < int(r.styleInput.size()) && r.styleInput[size_t(style)];
  if (t != nullptr && t->get("input")) boolField(r, *t, "input", &input);

  int kind = -1;   // 0 real, 1 integer, 2 label, 3 plain
  if (t != nullptr) choiceField(r, *t, "kind", {"real", "integer", "label", "plain"}, &kind);
  int state = -1;  // 0 present, 1 empty, 2 err, 3 na
  if (t != nullptr) choiceField(r, *t, "state", {"present", "empty", "err", "na"}, &state);
  long rows = 1;
  bool hasRows = t != nullptr && integerField(r, *t, "rows", 2, 32000, &rows);
  int arithmetic = 0;
  bool hasArithmetic = t != nullptr && choiceField(r, *t, "arithmetic", {"auto", "real", "integer"}, &arithmetic);

  // The record kind: from the value unless "kind" says otherwise.
  if (kind < 0) {
    switch (v.kind) {
      case CellValue::kNone: kind = 0; break;
      case CellValue::kNumber: kind = v.value.kind == EntryKind::kLong ? 1 : 0; break;
      case CellValue::kPlainLabel: kind = 3; break;
      case CellValue::kStyledLabel: kind = 2; break;
      case CellValue::kFormula: kind = 0; break;
    }
  }
  if (v.kind == CellValue::kPlainLabel && kind != 3)
    error(r, where, "a label with a prefix is a plain label; a label with a style is written label = \"...\"");
  if (v.kind == CellValue::kStyledLabel && kind != 2) error(r, where, "\"label\" gives a cell of kind \"label\"");
  if (v.kind == CellValue::kNumber && kind >= 2) error(r, where, "a number cannot stand in a label cell");
  if (kind == 3 && v.kind != CellValue::kPlainLabel && v.kind != CellValue::kNone)
    error(r, where, "a plain label holds a text");
  if (kind == 3 && styleGiven)
    error(r, where, "a plain label has no style (its prefix gives the alignment); use label = \"...\" for a "
                    "label with a style");
  if (hasRows && kind != 3) error(r, *t->get("rows"), "only a plain label can cover several rows");
  if (hasArithmetic && v.kind != CellValue::kFormula)
    error(r, *t->get("arithmetic"), "\"arithmetic\" belongs to formula cells");
  if (kind != 3) {
    for (std::string_view f : {"hidden", "colour_mark", "attribute_mark", "shared"})
      if (t != nullptr && t->get(f)) error(r, *t->get(f), "\"" + std::string(f) + "\" belongs to plain labels");
  }
  if (r.errors->size() != before) return;

  CellHeader marks = 0;
  if (!input) marks |= kProtectedMark;
  if (flag("pointer_stop")) marks |= kPointerStopMark;
  if (flag("detached")) marks |= kFormulaDetached;
  if (v.kind == CellValue::kFormula) marks |= kFormulaMark;
  if (state < 0) state = (v.kind == CellValue::kNumber || v.kind == CellValue::kStyledLabel ||
                          v.kind == CellValue::kPlainLabel)
                             ? 0
                             : 1;
  static constexpr ValueState kStates[] = {kValuePresent, kValueEmpty, kValueErr, kValueNa};
  marks |= kStates[state];

  if (kind == 3) {
    CellHeader bits = 0;
    if (flag("hidden")) bits |= kLabelHidden;
    if (flag("colour_mark")) bits |= kLabelColourMark;
    if (flag("attribute_mark")) bits |= kLabelAttributeMark;
    if (flag("shared")) bits |= kLabelSharedText;
    d.cells.push_back(hasRows ? labelRunCell(column, row, int(rows), v.text, v.alignment, bits, marks)
                              : plainLabelCell(column, row, v.text, v.alignment, bits, marks));
    return;
  }
  CellSpec cell = kind == 0   ? realCell(column, row, style, marks)
                  : kind == 1 ? longCell(column, row, style, marks)
                              : styledLabelCell(column, row, style, marks);
  d.cells.push_back(cell);
  if (v.kind == CellValue::kFormula) {
    static constexpr Arithmetic kModes[] = {Arithmetic::kAuto, Arithmetic::kReal, Arithmetic::kInteger};
    r.app->formulas.push_back(
        SourceFormula{int16_t(column), int16_t(row), v.text, kModes[arithmetic], where});
    return;
  }
  EntryValue value = v.value;
  if (state == 2) value = specialEntry(EntryKind::kErr);
  if (state == 3) value = specialEntry(EntryKind::kNa);
  if (v.kind == CellValue::kNone && state < 2) return;
  if (kind == 0 && value.kind == EntryKind::kLong) value = realEntry(double(value.integer));
  d.initialValues.push_back(DataCell{int16_t(column), int16_t(row), value, false});
}

void readCells(Reader& r, const toml::table& root) {
  if (const toml::table* cells = tableField(r, root, "cells")) {
    for (auto&& [key, node] : *cells) {
      int column = 0, row = 0;
      if (!parseCellName(key.str(), &column, &row)) {
        error(r, positionOf(r, key.source()),
              "\"" + std::string(key.str()) + "\" is no cell address (A1 to IV32000)");
        continue;
      }
      readCell(r, column, row, node);
    }
  }
  if (const toml::array* rows = arrayField(r, root, "rows")) {
    for (const toml::node& n : *rows) {
      if (!n.is_table()) {
        error(r, n, "each row is a table ([[rows]]) with \"at\" and \"cells\"");
        continue;
      }
      const toml::table& t = *n.as_table();
      checkFields(r, t, {"at", "cells"}, "a row");
      int column = 0, row = 0;
      const toml::node* at = t.get("at");
      if (at == nullptr) {
        error(r, n, "a row needs \"at\", the cell of its first value");
        continue;
      }
      if (!readCellOf(r, *at, "\"at\"", &column, &row)) continue;
      const toml::array* values = arrayField(r, t, "cells");
      if (values == nullptr) continue;
      for (const toml::node& v : *values) {
        if (column > kLastSheetColumn) {
          error(r, v, "the row runs past column IV");
          break;
        }
        // An empty table leaves its column out.
        if (!(v.is_table() && v.as_table()->empty())) readCell(r, column, row, v);
        ++column;
      }
    }
  }
}

void readMacros(Reader& r, const toml::table& root) {
  const toml::array* macros = arrayField(r, root, "macros");
  if (macros == nullptr) return;
  for (const toml::node& n : *macros) {
    if (!n.is_table()) {
      error(r, n, "each macro is a table ([[macros]]) with \"at\" and \"lines\"");
      continue;
    }
    const toml::table& t = *n.as_table();
    checkFields(r, t, {"name", "at", "lines"}, "a macro");
    int column = 0, row = 0;
    const toml::node* at = t.get("at");
    if (at == nullptr) {
      error(r, n, "a macro needs \"at\", the cell of its first line");
      continue;
    }
    if (!readCellOf(r, *at, "\"at\"", &column, &row)) continue;
    std::string name;
    if (stringField(r, t, "name", &name))
      addName(r, name, CellRange{int16_t(column), int16_t(row), int16_t(column), int16_t(row)},
              positionOf(r, *t.get("name")));
    const toml::array* lines = arrayField(r, t, "lines");
    if (lines == nullptr) {
      error(r, n, "a macro needs its \"lines\"");
      continue;
    }
    for (const toml::node& line : *lines) {
      std::string text;
      if (row > kLastSheetRow) {
        error(r, line, "the macro runs past row 32000");
        break;
      }
      if (stringOf(r, line, "a macro line", &text) && claimCell(r, column, row, positionOf(r, line)))
        r.app->description.cells.push_back(plainLabelCell(column, row, text, kAlignLeft, 0, kProtectedMark));
      ++row;
    }
  }
}

// ---------------------------------------------------------------------------
// Worksheet, title, settings, add-ins, messages

void readWorksheet(Reader& r, const toml::table& root) {
  ApplicationDescription& d = r.app->description;
  WorksheetSpec& w = d.worksheet;
  const toml::table* t = tableField(r, root, "worksheet");
  std::vector<uint8_t> base(kLayoutBlockBytes, 0);
  // Every window shows unformatted numbers in the general format.
  StyleWords window{0, kStyleGeneral, kNumTrimZeros};
  if (t != nullptr) {
    checkFields(r, *t,
                {"used_area", "start", "label_prefix", "recalculation", "default_width", "widths", "fixed_rows",
                 "save_scope", "link_last_row", "window", "default_format", "help_file", "zero_label", "texts",
                 "raw", "formula_code_records", "hidden"},
                "[worksheet]");
    int column = 0, row = 0;
    if (const toml::node* n = t->get("used_area"); n && readCellOf(r, *n, "\"used_area\"", &column, &row)) {
      w.lastColumnInUse = int16_t(column);
      w.lastRowInUse = int16_t(row);
    }
    if (const toml::node* n = t->get("start"); n && readCellOf(r, *n, "\"start\"", &column, &row)) {
      w.cellPointerColumn = int16_t(column);
      w.cellPointerRow = int16_t(row);
    }
    std::string prefix;
    if (stringField(r, *t, "label_prefix", &prefix)) {
      if (prefix != "'" && prefix != "\"" && prefix != "^")
        error(r, *t->get("label_prefix"), "\"label_prefix\" is one of ', \" and ^");
      else
        w.defaultLabelPrefix = r.defaultPrefix = prefix[0];
    }
    int recalc = 0;
    if (choiceField(r, *t, "recalculation", {"automatic", "manual"}, &recalc)) w.recalcAutomatic = recalc == 0 ? 1 : 0;
    if (const toml::node* n = t->get("default_width")) {
      long width = 9;
      if (const toml::array* a = n->as_array()) {
        if (a->size() != 3) error(r, *n, "\"default_width\" is one width or three (one per window)");
        for (size_t i = 0; i < a->size() && i < 3; ++i)
          if (integerOf(r, *a->get(i), "a width", 0, kMaxColumnWidth, &width)) w.defaultColumnWidth[i] = int16_t(width);
      } else if (integerOf(r, *n, "\"default_width\"", 1, kMaxColumnWidth, &width)) {
        for (auto& x : w.defaultColumnWidth) x = int16_t(width);
      }
    }
    if (const toml::table* widths = tableField(r, *t, "widths")) {
      for (auto&& [key, node] : *widths) {
        int c = 0, dummy = 0;
        std::string letters(key.str());
        if (!parseCellName(letters + "1", &c, &dummy)) {
          error(r, positionOf(r, key.source()), "\"" + letters + "\" is no column (A to IV)");
          continue;
        }
        long width = 0;
        if (integerOf(r, node, "a column width", 0, kMaxColumnWidth, &width)) w.columnWidth[c - 1] = int16_t(width);
      }
    }
    long v = 0;
    if (integerField(r, *t, "fixed_rows", 0, kLastSheetRow, &v)) w.fixedRows = int16_t(v);
    if (integerField(r, *t, "save_scope", -32768, 32767, &v)) w.saveScope = int16_t(v);
    if (integerField(r, *t, "link_last_row", 0, 32767, &v)) w.linkLastRow = int16_t(v);
    if (integerField(r, *t, "window", 1, 2, &v)) w.currentWindow = int16_t(v);
    if (const toml::table* f = tableField(r, *t, "default_format")) {
      checkFields(r, *f, kStyleFieldNames, "\"default_format\"");
      if (f->get("name")) error(r, *f->get("name"), "the default format has no name");
      StyleFields fields;
      if (readStyleWords(r, *f, &fields)) window = fields.words;
    }
    stringField(r, *t, "help_file", &d.layoutTexts.helpFileName);
    stringField(r, *t, "zero_label", &d.layoutTexts.zeroLabel);
    if (const toml::array* texts = arrayField(r, *t, "texts")) {
      std::string* slots[] = {&d.layoutTexts.longText, &d.layoutTexts.mediumText[0], &d.layoutTexts.mediumText[1],
                              &d.layoutTexts.shortText[0], &d.layoutTexts.shortText[1]};
      if (texts->size() > 5) error(r, *t->get("texts"), "\"texts\" holds at most five texts");
      for (size_t i = 0; i < texts->size() && i < 5; ++i) stringOf(r, *texts->get(i), "a text", slots[i]);
    }
    bool records = true;
    if (boolField(r, *t, "formula_code_records", &records)) d.formulaCodeRecords = records;
  }
  // The window defaults first, so that raw patches can still change them.
  for (int i = 0; i < 3; ++i) {
    auto put = [&](int offset, uint16_t value) {
      base[size_t(offset)] = uint8_t(value);
      base[size_t(offset) + 1] = uint8_t(value >> 8);
    };
    put(kLayoutWindowDefaultAttr + 2 * i, window.attrWord);
    put(kLayoutWindowDefaultStyle + 2 * i, window.styleWord);
    put(kLayoutWindowDefaultNumber + 2 * i, window.numberWord);
  }
  if (t != nullptr) readRawPatches(r, *t, base, "layout block");
  d.layoutBase = base;
}

// [worksheet] hidden = ["A", "D"]: the columns that take no room on the
// screen. The engine keeps their bits in its words after the settings
// block, so they are read once the block exists.
void readHiddenColumns(Reader& r, const toml::table& root) {
  const toml::table* worksheet = root["worksheet"].as_table();
  if (worksheet == nullptr) return;
  const toml::array* hidden = arrayField(r, *worksheet, "hidden");
  if (hidden == nullptr) return;
  ApplicationSettings& s = r.app->description.settings;
  for (const toml::node& node : *hidden) {
    std::string letters;
    if (!stringOf(r, node, "a column", &letters)) continue;
    int column = 0, row = 0;
    if (letters.empty() || !parseCellName(letters + "1", &column, &row) || row != 1) {
      error(r, node, "\"" + letters + "\" is no column (A to IV)");
      continue;
    }
    int offset = kSetHiddenColumns + 2 * ((column - 1) / 8);
    setSettingsWord(s, offset, int16_t(settingsWord(s, offset) | (1 << ((column - 1) % 8))));
  }
}

void readTitle(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "title");
  if (t == nullptr) return;
  checkFields(r, *t, {"lines"}, "[title]");
  const toml::array* lines = arrayField(r, *t, "lines");
  if (lines == nullptr) return;
  if (lines->size() > kTitleLines) error(r, *t->get("lines"), "the title screen has at most 25 lines");
  for (size_t i = 0; i < lines->size() && i < kTitleLines; ++i)
    stringOf(r, *lines->get(i), "a title line", &r.app->description.titleLines[i]);
}

void readInternational(Reader& r, const toml::table& root);

void readSettings(Reader& r, const toml::table& root) {
  ApplicationSettings& s = r.app->description.settings;
  s = defaultSettings();
  // A fresh block holds its password field unmasked as zeros, which reads
  // as a password of the masking pattern itself; stored properly it is
  // empty.
  setSettingsPassword(s, "");
  const toml::table* t = tableField(r, root, "settings");
  if (t == nullptr) {
    readInternational(r, root);
    return;
  }
  checkFields(r, *t,
              {"length", "title_mode", "loading_message", "screen_lines", "screen_columns", "application_screen",
               "indicator_on_top", "messages_at_bottom", "frameless", "quit_confirmation", "data_file_extension",
               "compression", "scrambling", "edit_locks", "alternative_colours", "colours", "password",
               "break_off", "file_fixed", "raw"},
              "[settings]");
  long v = 0;
  if (integerField(r, *t, "length", kSettingsMinBytes, kSettingsMaxBytes, &v) && v % 2 == 0) {
    s.bytes.resize(size_t(v), 0);
    s.bytes[0] = uint8_t(v);
    s.bytes[1] = uint8_t(v >> 8);
  } else if (t->get("length") && v % 2 != 0) {
    error(r, *t->get("length"), "\"length\" is an even number of bytes");
  }
  if (const toml::node* n = t->get("title_mode")) {
    if (n->is_string()) {
      int mode = 0;
      if (choiceField(r, *t, "title_mode", {"none", "wait-for-key"}, &mode))
        setTitleMode(s, mode == 0 ? 0 : kTitleModeWaitForKey);
    } else if (integerOf(r, *n, "\"title_mode\"", -32768, 32767, &v)) {
      setTitleMode(s, int(v));
    }
  }
  if (const toml::table* p = tableField(r, *t, "loading_message")) {
    checkFields(r, *p, {"column", "row"}, "\"loading_message\"");
    long column = 0, row = 0;
    integerField(r, *p, "column", -32768, 32767, &column);
    integerField(r, *p, "row", -32768, 32767, &row);
    setLoadingPosition(s, int(column), int(row));
  }
  if (integerField(r, *t, "screen_lines", 1, 49, &v)) setScreenLineSetting(s, int(v));
  if (integerField(r, *t, "screen_columns", 1, 32767, &v)) setScreenColumnsSetting(s, int(v));
  bool on = false;
  if (boolField(r, *t, "application_screen", &on)) setApplicationScreenLayout(s, on);
  // The three words after the block of the file's version grow the block
  // only when they are set.
  if (boolField(r, *t, "indicator_on_top", &on) && (on || settingsLength(s) > kSetIndicatorOnTop))
    setIndicatorOnTopSetting(s, on);
  if (boolField(r, *t, "messages_at_bottom", &on) && (on || settingsLength(s) > kSetMessagesAtBottom))
    setMessagesAtBottomSetting(s, on);
  if (boolField(r, *t, "frameless", &on) && (on || settingsLength(s) > kSetFrameless)) setFramelessSetting(s, on);
  if (boolField(r, *t, "quit_confirmation", &on)) setQuitConfirmation(s, on);
  std::string text;
  if (stringField(r, *t, "data_file_extension", &text)) {
    if (text.size() > kDataExtensionBytes || text.find('.') != std::string::npos)
      error(r, *t->get("data_file_extension"), "the data-file extension has at most 4 characters and no dot");
    else
      setDataFileExtensionSetting(s, text);
  }
  int switches = savingSwitches(s);
  if (boolField(r, *t, "compression", &on)) switches = on ? switches | kSaveCompressed : switches & ~kSaveCompressed;
  if (boolField(r, *t, "scrambling", &on)) switches = on ? switches | kSaveScrambled : switches & ~kSaveScrambled;
  setSavingSwitches(s, switches);
  if (const toml::table* locks = tableField(r, *t, "edit_locks")) {
    static constexpr std::string_view kLocks[] = {"create_cells", "change_unstyled", "change_plain_labels",
                                                  "replace_plain_labels"};
    checkFields(r, *locks, {kLocks[0], kLocks[1], kLocks[2], kLocks[3]}, "\"edit_locks\"");
    int bits = editLocks(s);
    for (int i = 0; i < 4; ++i) {
      int when = 0;
      if (!choiceField(r, *locks, kLocks[i], {"never", "always", "keyboard"}, &when)) continue;
      bits &= ~((1 << i) | (1 << (i + 4)));
      if (when == 1) bits |= 1 << i;
      if (when == 2) bits |= 1 << (i + 4);
    }
    setEditLocks(s, bits);
  }
  if (boolField(r, *t, "alternative_colours", &on)) setAlternativeColourOn(s, on);
  if (const toml::table* colours = tableField(r, *t, "colours")) {
    checkFields(r, *colours, {"normal", "alternative", "mono"}, "\"colours\"");
    static constexpr std::string_view kSets[] = {"alternative", "normal", "mono"};
    for (int i = 0; i < 3; ++i) {
      const toml::array* a = arrayField(r, *colours, kSets[i]);
      if (a == nullptr) continue;
      if (a->size() != kColourSetBytes) {
        error(r, *colours->get(kSets[i]), "a colour set has 34 attributes");
        continue;
      }
      uint8_t bytes[kColourSetBytes];
      for (size_t k = 0; k < kColourSetBytes; ++k) {
        long b = 0;
        integerOf(r, *a->get(k), "an attribute", 0, 255, &b);
        bytes[k] = uint8_t(b);
      }
      setColourSet(s, ColourSet(i), bytes);
    }
  }
  if (stringField(r, *t, "password", &text)) {
    if (text.size() > kPasswordBytes) error(r, *t->get("password"), "the password has at most 20 characters");
    else setSettingsPassword(s, text);
  }
  if (integerField(r, *t, "break_off", -32768, 32767, &v)) setBreakOffState(s, int(v));
  if (boolField(r, *t, "file_fixed", &on)) setApplicationFileFixed(s, on);
  readInternational(r, root);
  if (t->get("raw")) {
    // Patches apply to the block as the file carries it.
    std::vector<uint8_t> image = settingsFileImage(s);
    readRawPatches(r, *t, image, "settings block");
    image[0] = uint8_t(image.size());
    image[1] = uint8_t(image.size() >> 8);
    settingsFromFile(&s, image.data(), image.size());
  }
}

void readAddIns(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "addins");
  if (t == nullptr) return;
  std::set<long> numbers;
  for (auto&& [key, node] : *t) {
    std::string name(key.str());
    long number = 0;
    if (!integerOf(r, node, "an add-in's number", kFirstAddInNumber, kLastAddInNumber, &number)) continue;
    if (name.size() < 2 || name[0] != '@' || name.size() > kAddInNameMax) {
      error(r, positionOf(r, key.source()), "an add-in function is named as formulas write it: \"@NAME\"");
      continue;
    }
    if (!numbers.insert(number).second) {
      error(r, node, "the add-in number " + std::to_string(number) + " is given twice");
      continue;
    }
    r.app->description.addIns.push_back(AddInSpec{int(number), name});
  }
  std::sort(r.app->description.addIns.begin(), r.app->description.addIns.end(),
            [](const AddInSpec& a, const AddInSpec& b) { return a.number < b.number; });
}

void readMessages(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "messages");
  if (t == nullptr) return;
  for (auto&& [key, node] : *t) {
    std::string k(key.str());
    if (k == "defaults") {
      bool on = true;
      if (boolField(r, *t, "defaults", &on)) r.app->defaultMessages = on;
      continue;
    }
    char* end = nullptr;
    long number = std::strtol(k.c_str(), &end, 10);
    if (k.empty() || *end != '\0' || number < -32768 || number > 32767) {
      error(r, positionOf(r, key.source()), "\"" + k + "\" is no message number");
      continue;
    }
    SourceMessage m{int(number), {}, false, positionOf(r, node)};
    if (const toml::table* mt = node.as_table()) {
      checkFields(r, *mt, {"text", "resident"}, "a message");
      if (!stringField(r, *mt, "text", &m.text) && !mt->get("text")) error(r, node, "a message needs its text");
      boolField(r, *mt, "resident", &m.resident);
    } else if (!stringOf(r, node, "a message", &m.text)) {
      continue;
    }
    if (m.text.size() > kMessageTextBytes) {
      error(r, node, "message " + k + " is longer than 80 characters");
      continue;
    }
    r.app->messages.push_back(m);
  }
}

// ---------------------------------------------------------------------------
// The command menu

const std::vector<std::string_view> kMenuItemFields = {"name",  "help", "command", "macro", "items",
                                                       "class", "x",    "y",       "width", "height"};

// The action cell of a macro item: a range name's first cell, or a cell
// address.
bool readMacroCell(Reader& r, const toml::node& node, int16_t* column, int16_t* row) {
  std::string text;
  if (!stringOf(r, node, "\"macro\"", &text)) return false;
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  for (const RangeNameSpec& n : r.app->description.rangeNames) {
    if (n.name != upper) continue;
    *column = n.range.firstColumn;
    *row = n.range.firstRow;
    return true;
  }
  int c = 0, rw = 0;
  if (parseCellName(text, &c, &rw)) {
    *column = int16_t(c);
    *row = int16_t(rw);
    return true;
  }
  error(r, node, "no range is named \"" + text + "\" (a macro item names the macro's range or its first cell)");
  return false;
}

// An accelerator is one "&" before the letter it marks.
bool checkMenuName(Reader& r, const toml::node& node, const std::string& name) {
  if (name.empty() || name.size() > size_t(kMenuNameMax)) {
    error(r, node, "a menu item's name has 1 to " + std::to_string(kMenuNameMax) + " characters");
    return false;
  }
  size_t mark = name.find('&');
  if (mark != std::string::npos && (mark + 1 == name.size() || name.find('&', mark + 1) != std::string::npos)) {
    error(r, node, "\"" + name + "\": one \"&\" marks the accelerator, and it stands before a character");
    return false;
  }
  return true;
}

void readMenuList(Reader& r, const toml::node& listNode, int depth, std::vector<MenuTreeItem>* out);

void readMenuItem(Reader& r, const toml::node& node, int depth, std::vector<MenuTreeItem>* out) {
  if (!node.is_table()) {
    error(r, node, "each menu item is a table with a \"name\" and one of \"command\", \"macro\" and \"items\"");
    return;
  }
  const toml::table& t = *node.as_table();
  size_t before = r.errors->size();
  checkFields(r, t, kMenuItemFields, "a menu item");
  MenuTreeItem item;
  if (const toml::node* name = t.get("name")) {
    if (stringOf(r, *name, "\"name\"", &item.name)) checkMenuName(r, *name, item.name);
  } else {
    error(r, node, "a menu item needs a \"name\"");
  }
  if (const toml::node* help = t.get("help"); help && stringOf(r, *help, "\"help\"", &item.help)) {
    if (item.help.size() > size_t(kMenuHelpMax))
      error(r, *help, "a menu item's help text has at most " + std::to_string(kMenuHelpMax) + " characters");
  }
  long v = 0;
  if (integerField(r, t, "class", 0, 4, &v)) item.showClass = uint8_t(v);
  if (integerField(r, t, "x", 0, 255, &v)) item.x = uint8_t(v);
  if (integerField(r, t, "y", 0, 255, &v)) item.y = uint8_t(v);
  if (integerField(r, t, "width", 0, 255, &v)) item.width = uint8_t(v);
  if (integerField(r, t, "height", 0, 255, &v)) item.height = uint8_t(v);

  int actions = (t.get("command") ? 1 : 0) + (t.get("macro") ? 1 : 0) + (t.get("items") ? 1 : 0);
  if (actions != 1) {
    error(r, node, "a menu item has one of \"command\", \"macro\" and \"items\"");
  } else if (const toml::node* command = t.get("command")) {
    item.kind = MenuItemKind::kCommand;
    if (command->is_string()) {
      std::string name = *command->value<std::string>();
      item.command = builtinCommandNumber(name);
      if (item.command == 0)
        error(r, *command, "unknown command name \"" + name + "\" (known: " + builtinCommandNames() +
                               "; other commands are given by number)");
    } else if (integerOf(r, *command, "\"command\"", kFirstCommandNumber, kLastCommandNumber, &v)) {
      item.command = int(v);
    }
  } else if (const toml::node* macro = t.get("macro")) {
    item.kind = MenuItemKind::kMacro;
    readMacroCell(r, *macro, &item.macroColumn, &item.macroRow);
  } else {
    item.kind = MenuItemKind::kMenu;
    const toml::node& items = *t.get("items");
    if (depth >= kMaxMenuDepth)
      error(r, items, "menus nest at most " + std::to_string(kMaxMenuDepth) + " levels deep");
    else
      readMenuList(r, items, depth + 1, &item.items);
  }
  if (r.errors->size() == before) out->push_back(std::move(item));
}

void readMenuList(Reader& r, const toml::node& listNode, int depth, std::vector<MenuTreeItem>* out) {
  const toml::array* list = listNode.as_array();
  if (list == nullptr) {
    error(r, listNode, "a menu is an array of items ([[menu]], [[menu.items]], or items = [{ ... }])");
    return;
  }
  if (list->empty()) {
    error(r, listNode, "a menu needs at least one item");
    return;
  }
  for (const toml::node& n : *list) readMenuItem(r, n, depth, out);
}

// [[named_menus]]: name = "VQ", items = the menu.
void readNamedMenus(Reader& r, const toml::node& node, std::vector<NamedMenu>* out) {
  const toml::array* list = node.as_array();
  if (list == nullptr) {
    error(r, node, "the named menus are an array of tables ([[named_menus]])");
    return;
  }
  for (const toml::node& n : *list) {
    const toml::table* t = n.as_table();
    if (t == nullptr || t->get("name") == nullptr || t->get("items") == nullptr) {
      error(r, n, "a named menu is a table with a \"name\" and its \"items\"");
      continue;
    }
    checkFields(r, *t, {"name", "items"}, "a named menu");
    NamedMenu menu;
    if (!stringOf(r, *t->get("name"), "\"name\"", &menu.name)) continue;
    if (menu.name.empty() || menu.name.size() > size_t(kMenuNameMax)) {
      error(r, *t->get("name"), "a named menu's name has 1 to " + std::to_string(kMenuNameMax) + " characters");
      continue;
    }
    for (const NamedMenu& other : *out)
      if (other.name == menu.name) error(r, *t->get("name"), "two named menus are called \"" + menu.name + "\"");
    readMenuList(r, *t->get("items"), 1, &menu.items);
    out->push_back(std::move(menu));
  }
}

// After the names: macro items name their macros.
void readMenu(Reader& r, const toml::table& root) {
  const toml::node* node = root.get("menu");
  const toml::node* namedNode = root.get("named_menus");
  if (node == nullptr && namedNode == nullptr) return;
  size_t before = r.errors->size();
  std::vector<MenuTreeItem> top;
  std::vector<NamedMenu> named;
  if (node) readMenuList(r, *node, 1, &top);
  if (namedNode) readNamedMenus(r, *namedNode, &named);
  if (r.errors->size() != before) return;
  std::string problem;
  ApplicationDescription& d = r.app->description;
  if (!menuRecordsFromTree(top, named, &d.menuRecords, &d.textPool, &problem))
    error(r, node ? *node : *namedNode, problem);
}

// ---------------------------------------------------------------------------
// International notation

// Only the fields given are written: a block without them keeps the
// length of the file format's version, and the engine its built-in values.
void readInternational(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "international");
  if (t == nullptr) return;
  ApplicationSettings& s = r.app->description.settings;
  checkFields(r, *t, {"punctuation", "currency", "currency_before", "negative", "date", "time", "zeros"},
              "[international]");
  long v = 0;
  if (integerField(r, *t, "punctuation", kFirstPunctuationCode, kLastPunctuationCode, &v))
    setSettingsWord(s, kSetPunctuation, int16_t(v));
  std::string text;
  if (stringField(r, *t, "currency", &text)) {
    if (text.empty() || text.size() > size_t(kCurrencyMaxChars)) {
      error(r, *t->get("currency"), "\"currency\" has 1 to " + std::to_string(kCurrencyMaxChars) + " characters");
    } else {
      for (int i = 0; i < kCurrencyFieldBytes; ++i)
        setSettingsByte(s, kSetCurrency + i, i < int(text.size()) ? uint8_t(text[size_t(i)]) : 0);
    }
  }
  bool on = false;
  if (boolField(r, *t, "currency_before", &on)) setSettingsWord(s, kSetCurrencyPrefix, on ? 1 : 2);
  int choice = 0;
  if (choiceField(r, *t, "negative", {"parentheses", "sign"}, &choice))
    setSettingsWord(s, kSetNegativeParens, int16_t(choice + 1));
  if (choiceField(r, *t, "date", {"m/d/y", "d/m/y", "d.m.y", "y-m-d"}, &choice))
    setSettingsWord(s, kSetDateIntl, int16_t(choice + 1));
  if (choiceField(r, *t, "time", {":", ".", ",", "h"}, &choice)) setSettingsWord(s, kSetTimeIntl, int16_t(choice + 1));
  if (choiceField(r, *t, "zeros", {"shown", "blank", "label"}, &choice))
    setSettingsWord(s, kSetZeroDisplay, int16_t(choice + 1));
}

// Numbers typed in the source are read in the application's notation
// while the cells are read; the engine's record is put back afterwards.
struct SourceNotation {
  InternationalSettings before = international;
  explicit SourceNotation(const ApplicationSettings& s) { internationalFromSettings(s); }
  ~SourceNotation() { international = before; }
};

void readApplicationTable(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "application");
  if (t == nullptr) return;
  checkFields(r, *t, {"name", "menu_state"}, "[application]");
  if (const toml::array* state = arrayField(r, *t, "menu_state")) {
    ApplicationDescription& d = r.app->description;
    d.writeMenuState = true;
    for (const toml::node& b : *state) {
      long v = 0;
      if (integerOf(r, b, "a menu state byte", 0, 255, &v)) d.menuState.push_back(uint8_t(v));
    }
  }
  std::string name;
  if (stringField(r, *t, "name", &name)) {
    bool good = !name.empty() && name.size() <= kStampNameLength;
    for (char c : name) good = good && c > ' ' && c != '+' && c < 127;
    if (!good) error(r, *t->get("name"), "the application's name has 1 to 8 characters (no blank, no \"+\")");
    else r.app->name = name;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

std::string problemText(const SourceProblem& p, bool warning) {
  std::string out = p.where.file;
  if (p.where.line > 0) out += ":" + std::to_string(p.where.line) + ":" + std::to_string(p.where.column);
  return out + (warning ? ": warning: " : ": error: ") + p.message;
}

bool readSourceText(std::string_view text, const std::string& fileName, SourceApplication* out,
                    std::vector<SourceProblem>* errors) {
  toml::table root;
  try {
    root = toml::parse(text, fileName);
  } catch (const toml::parse_error& e) {
    errors->push_back(SourceProblem{SourcePosition{fileName, int(e.source().begin.line), int(e.source().begin.column)},
                                    std::string(e.description())});
    return false;
  }
  SourceApplication app;
  app.description.settings = defaultSettings();
  Reader r{fileName, errors, &app, {}, {}, {}, {}, '\''};
  size_t before = errors->size();
  checkFields(r, root,
              {"application", "settings", "international", "worksheet", "styles", "names", "cells", "rows", "macros",
               "menu", "named_menus", "title", "addins", "messages"},
              "the source");
  readApplicationTable(r, root);
  readStyles(r, root);
  readWorksheet(r, root);
  readSettings(r, root);
  readHiddenColumns(r, root);
  SourceNotation notation(app.description.settings);
  readNames(r, root);
  readCells(r, root);
  readMacros(r, root);
  readMenu(r, root);
  readTitle(r, root);
  readAddIns(r, root);
  readMessages(r, root);
  if (errors->size() != before) return false;
  *out = std::move(app);
  return true;
}

bool readSourceFile(const std::string& path, SourceApplication* out, std::vector<SourceProblem>* errors) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    errors->push_back(SourceProblem{SourcePosition{path, 0, 0}, "cannot read the file"});
    return false;
  }
  std::stringstream s;
  s << in.rdbuf();
  return readSourceText(s.str(), path, out, errors);
}

// ---------------------------------------------------------------------------
// Cell names

bool parseCellName(std::string_view text, int* column, int* row) {
  size_t i = 0;
  int c = 0;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
    char ch = char(std::toupper(static_cast<unsigned char>(text[i])));
    c = c * 26 + (ch - 'A' + 1);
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
  if (digits == 0 || i != text.size() || rw < 1 || text[text.size() - digits] == '0') return false;
  *column = c;
  *row = int(rw);
  return true;
}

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
    if (!parseCellName(letters + "1", &c2, &dummy)) return false;
    r2 = -1;
  } else if (!parseCellName(second, &c2, &r2)) {
    return false;
  }
  *range = CellRange{int16_t(c1), int16_t(r1), int16_t(c2), int16_t(r2)};
  return true;
}

std::string columnNameText(int column) {
  std::string out;
  if (column > 26) out += char('A' + (column - 1) / 26 - 1);
  out += char('A' + (column - 1) % 26);
  return out;
}

std::string cellNameText(int column, int row) { return columnNameText(column) + std::to_string(row); }

std::string rangeNameText(const CellRange& r) {
  std::string first = cellNameText(r.firstColumn, r.firstRow);
  if (r.lastRow == -1) return first + ".." + columnNameText(r.lastColumn) + "*";
  if (r.firstColumn == r.lastColumn && r.firstRow == r.lastRow) return first;
  return first + ".." + cellNameText(r.lastColumn, r.lastRow);
}
