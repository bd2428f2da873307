// [cells] and [[rows]]: one cell from a value or an inline table, its
// record kind, marks and initial value, and its formula as text for the
// compiler.
#include "compiler/sourceread_internal.h"

#include <cmath>

#include "formula/parser.h"
#include "store/cellfunc.h"

namespace sourceread {

namespace {

// Turns each cell of the source into entries of the application's description: a cell record, for
// a formula also a SourceFormula, and for a value outside plain labels a DataCell. readCells walks
// [cells] and then [[rows]] and hands each value to readCell, which claims the address, sorts the
// value into a CellValue, checks the fields against one another and then adds the entries. Style
// names, the used area and the default prefix are taken from the Reader on the spot, so they have
// to be filled in before readCells runs.
bool startsValue(char c) { return std::string_view("0123456789+-.(@#$").find(c) != std::string_view::npos; }

// What one cell's value says before the cell's other fields are applied.
struct CellValue {
  // kNone stands for a cell without a value and also for one whose value was refused; in the
  // second case the recorded error keeps readCell from adding the cell.
  enum Kind { kNone, kNumber, kPlainLabel, kStyledLabel, kFormula } kind = kNone;
  EntryValue value;            // kNumber, kStyledLabel
  LabelAlignment alignment = kAlignLeft;
  std::string text;            // labels and formulas
};

// Reads a text as if typed into a cell. An alignment prefix makes a plain label of the rest; a
// first character accepted by startsValue makes a number or, failing that, a formula; anything
// else, such as "Total", is a plain label under the default prefix. An empty text is a label too,
// with nothing in it.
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
    // The number is tried before the formula because both can open with a digit, a sign or a
    // point. What readNumberText refuses goes on unchanged as formula text.
    if (readNumberText(s, &n)) {
      v->kind = CellValue::kNumber;
      // Both whole-number kinds become a long entry, from which readCell later chooses an integer
      // record.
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

// Sorts a bare TOML value by its type. A string passes through engineText first, so classifyString
// sees code page 437 bytes. On false an error has been recorded already, and the caller need not
// add one.
bool plainValue(Reader& r, const toml::node& node, CellValue* v) {
  if (node.is_integer()) {
    int64_t n = *node.value<int64_t>();
    // Long entries are 32 bits wide, so a larger whole number is kept as a real: 2147483647 stays
    // a long, 2147483648 becomes 2147483648.0, and with it the cell becomes a real cell unless
    // "kind" says otherwise.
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
    // TOML can write inf and nan as numbers. Cells holding ERR or NA are asked for with "state"
    // instead.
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

// checkFields compares a cell's table with this list, so a field newly read in readCell has to be
// added here or it is refused as unknown.
const std::vector<std::string_view> kCellFields = {
    "value",       "formula", "label",  "style",    "input",    "kind",   "state",         "hidden",
    "colour_mark", "attribute_mark", "shared", "pointer_stop", "detached", "rows", "arithmetic", "typed_over"};

// One cell from a value or an inline table.
void readCell(Reader& r, int column, int row, const toml::node& node) {
  SourcePosition where = positionOf(r, node);
  // The address is claimed before the value is looked at, so a cell refused further down still
  // holds its place, and a second entry for it is reported as a duplicate.
  if (!claimCell(r, column, row, where)) return;
  ApplicationDescription& d = r.app->description;
  // Problems are found by comparing the error count with this one later. That lets the checks in
  // between run on and report several mistakes in one cell together.
  size_t before = r.errors->size();
  CellValue v;
  const toml::table* t = node.as_table();
  if (t == nullptr) {
    if (!plainValue(r, node, &v)) return;
  } else {
    checkFields(r, *t, kCellFields, "a cell");
    // Counts the fields that are present, not those read successfully, so a wrongly typed "value"
    // beside a "formula" still draws the error for giving both.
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
    // Absent, false and wrongly typed all come out as off.
    bool on = false;
    return t != nullptr && boolField(r, *t, name, &on) && on;
  };
  int style = 0;
  // Style 0 stands in when none is named, so the number alone cannot tell whether a style was
  // given; the plain-label check below needs to know.
  bool styleGiven = false;
  if (t != nullptr && t->get("style")) {
    std::string name;
    if (stringField(r, *t, "style", &name)) {
      auto it = r.styleIndex.find(name);
      if (it == r.styleIndex.end()) error(r, *t->get("style"), "no style is named \"" + name + "\"");
      else style = it->second, styleGiven = true;
    }
  }
  int kind = -1;   // 0 real, 1 integer, 2 label, 3 plain
  if (t != nullptr) choiceField(r, *t, "kind", {"real", "integer", "label", "plain"}, &kind);
  int state = -1;  // 0 present, 1 empty, 2 err, 3 na
  if (t != nullptr) choiceField(r, *t, "state", {"present", "empty", "err", "na"}, &state);
  long rows = 1;
  bool hasRows = t != nullptr && integerField(r, *t, "rows", 2, 32000, &rows);
  // A formula typed over: the value typed (or sorted) over it.
  CellValue typedOver;
  const toml::node* typedOverNode = t != nullptr ? t->get("typed_over") : nullptr;
  if (typedOverNode != nullptr) {
    if (v.kind != CellValue::kFormula) error(r, *typedOverNode, "\"typed_over\" belongs to formula cells");
    // A string here is label text as it stands, without the reading for prefixes, numbers and
    // formulas that "value" gets: "+5" stays the text +5.
    if (typedOverNode->is_string()) {
      std::string text;
      if (stringOf(r, *typedOverNode, "\"typed_over\"", &text)) typedOver.kind = CellValue::kStyledLabel;
      typedOver.value = textEntry(text);
    } else {
      plainValue(r, *typedOverNode, &typedOver);   // a number; anything else is refused there
    }
  }
  int arithmetic = 0;
  bool hasArithmetic = t != nullptr && choiceField(r, *t, "arithmetic", {"auto", "real", "integer"}, &arithmetic);

  // The record kind: from the value unless "kind" says otherwise.
  if (kind < 0) {
    // A value of 5 gives an integer record and 5.0 a real one. A formula gets a real record, as
    // its result is not known here.
    switch (v.kind) {
      case CellValue::kNone: kind = 0; break;
      case CellValue::kNumber: kind = v.value.kind == EntryKind::kLong ? 1 : 0; break;
      case CellValue::kPlainLabel: kind = 3; break;
      case CellValue::kStyledLabel: kind = 2; break;
      case CellValue::kFormula: kind = 0; break;
    }
  }
  // A cell is open to the user when its style says so; a plain label has
  // no style and is closed unless it says otherwise.
  bool input = kind != 3 && style < int(r.styleInput.size()) && r.styleInput[size_t(style)];
  // boolField writes only when it finds a boolean, so the style's answer stands in the other
  // cases.
  if (t != nullptr && t->get("input")) boolField(r, *t, "input", &input);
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
  // Plain labels (macro lines among them) live in the application file;
  // every other cell's value lives in the data file, which holds the used
  // area only.
  if (kind != 3 && !insideUsedArea(r, column, row))
    error(r, where, cellNameText(column, row) + " lies outside " + usedAreaText(r) +
                        ", whose cells alone keep a value (only plain labels may stand outside it); widen "
                        "used_area or move the cell");
  // Nothing has been added to the description up to this point, so a cell with a problem leaves no
  // record, formula or value behind.
  if (r.errors->size() != before) return;

  CellHeader marks = 0;
  if (!input) marks |= kProtectedMark;
  if (flag("pointer_stop")) marks |= kPointerStopMark;
  // "typed_over" marks the formula as detached even when "detached" is not given.
  if (flag("detached") || typedOverNode != nullptr) marks |= kFormulaDetached;
  if (v.kind == CellValue::kFormula) marks |= kFormulaMark;
  // Without "state", a number or a label counts as present, while a formula or a bare cell starts
  // out empty.
  if (state < 0) state = (v.kind == CellValue::kNumber || v.kind == CellValue::kStyledLabel ||
                          v.kind == CellValue::kPlainLabel)
                             ? 0
                             : 1;
  // Indexed by state, so the order has to match the words passed to choiceField for "state".
  static constexpr ValueState kStates[] = {kValuePresent, kValueEmpty, kValueErr, kValueNa};
  marks |= kStates[state];

  // A plain label carries its text in its own record and returns here, without a DataCell.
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
    // In the order of the words for "arithmetic"; when the field is absent the index is 0, which
    // is kAuto.
    static constexpr Arithmetic kModes[] = {Arithmetic::kAuto, Arithmetic::kReal, Arithmetic::kInteger};
    // The text is not parsed here. The cell's source position travels with it.
    r.app->formulas.push_back(
        SourceFormula{int16_t(column), int16_t(row), v.text, kModes[arithmetic], where});
    // A typed-over formula is the data file's to say: its mark there, and
    // the value typed over it (none yet unless "typed_over" gives it, or
    // the state ERR or NA), so
    // that loading the file keeps it typed over.
    if (marks & kFormulaDetached) {
      EntryValue typed = typedOver.kind == CellValue::kNone ? specialEntry(state == 2   ? EntryKind::kErr
                                                                           : state == 3 ? EntryKind::kNa
                                                                                        : EntryKind::kEmpty)
                                                            : typedOver.value;
      // A real cell's value is given as a double, so a typed 5 becomes 5.0.
      if (kind == 0 && typed.kind == EntryKind::kLong) typed = realEntry(double(typed.integer));
      // Style 0 is assumed for a cell that names none, so the index has to be tested in case there
      // are no styles at all.
      if (typed.kind == EntryKind::kText && size_t(style) < d.styles.size())
        typed.alignment = LabelAlignment(d.styles[size_t(style)].attrWord & kLabelAlignmentMask);
      d.initialValues.push_back(DataCell{int16_t(column), int16_t(row), typed, true});
    }
    return;
  }
  EntryValue value = v.value;
  // ERR and NA replace whatever value was given.
  if (state == 2) value = specialEntry(EntryKind::kErr);
  if (state == 3) value = specialEntry(EntryKind::kNa);
  // With neither a value nor one of those two states the cell is a bare record, and no initial
  // value is stored for it.
  if (v.kind == CellValue::kNone && state < 2) return;
  if (kind == 0 && value.kind == EntryKind::kLong) value = realEntry(double(value.integer));
  // The data file gives a label the prefix of its style's alignment, which
  // the engine's load sets again.
  if (value.kind == EntryKind::kText && size_t(style) < d.styles.size())
    value.alignment = LabelAlignment(d.styles[size_t(style)].attrWord & kLabelAlignmentMask);
  d.initialValues.push_back(DataCell{int16_t(column), int16_t(row), value, false});
}

}  // namespace

// Columns and rows count from 1 and the last ones belong to the area: if it ends at C10, then C10
// is inside and D10 is not.
bool insideUsedArea(const Reader& r, int column, int row) {
  const WorksheetSpec& w = r.app->description.worksheet;
  return column >= 1 && row >= 1 && column <= w.lastColumnInUse && row <= w.lastRowInUse;
}

std::string usedAreaText(const Reader& r) {
  const WorksheetSpec& w = r.app->description.worksheet;
  std::string out = "the used area A1.." + cellNameText(w.lastColumnInUse, w.lastRowInUse);
  if (r.usedAreaAt.line > 0) out += " (used_area at " + positionText(r.usedAreaAt) + ")";
  return out;
}

// emplace leaves an existing entry alone, so a third use of an address is still reported against
// the first place.
bool claimCell(Reader& r, int column, int row, const SourcePosition& where) {
  auto [it, fresh] = r.cellAt.emplace(std::pair<int, int>(column, row), where);
  if (!fresh) {
    error(r, where, cellNameText(column, row) + " is given twice (first at " + positionText(it->second) + ")");
    return false;
  }
  return true;
}

// Both forms share r.cellAt. As [cells] is read first, a cell given in both is reported at the
// row's value, with the place in [cells] named as the first.
void readCells(Reader& r, const toml::table& root) {
  if (const toml::table* cells = tableField(r, root, "cells")) {
    for (auto&& [key, node] : *cells) {
      int column = 0, row = 0;
      // parseCellName accepts small letters, so "a1" and "A1" are two keys to TOML but one cell
      // here; claimCell catches the pair.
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
        // Tested before each value: a row starting at IU1 has room for two, and a third ends the
        // row with a single error however many follow.
        if (column > kLastSheetColumn) {
          error(r, v, "the row runs past column IV");
          break;
        }
        // An empty table leaves its column out.
        if (!(v.is_table() && v.as_table()->empty())) readCell(r, column, row, v);
        // The column moves on for an empty table as well: at = "B2" with cells = [1, {}, 3] fills
        // B2 and D2 and leaves C2 unclaimed.
        ++column;
      }
    }
  }
}

}  // namespace sourceread
