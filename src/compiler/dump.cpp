// The dump: an application file printed back as source.
//
// The text is written in two passes. The first says everything the named
// fields can say; it is compiled, and whatever the compiled file still has
// differently (bytes no field names, a unit whose arithmetic the author
// fixed) is added as raw patches and per-cell fields in the second pass.
// The second text is compiled once more: when even that does not give the
// file again (a file this compiler did not write), a note at the top says
// where they differ. Each section of the source text is written by a
// function of its own (settingsText, worksheetText, cellsText, ...), in
// the order sourceText puts them.
#include "compiler/dump.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "compiler/appread.h"
#include "compiler/catalogue.h"
#include "compiler/compile.h"
#include "compiler/decompile.h"
#include "compiler/helpsource.h"
#include "compiler/menutree.h"
#include "compiler/output.h"
#include "compiler/source.h"
#include "compiler/styles.h"
#include "formula/code.h"
#include "formula/parser.h"
#include "codec/graphrecord.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "codec/appio.h"
#include "codec/stamp.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "compiler/print_fields.h"
#include "store/settings_print.h"

namespace {

// ---------------------------------------------------------------------------
// TOML text

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    uint8_t b = uint8_t(ch);
    if (b == '"') out += "\\\"";
    else if (b == '\\') out += "\\\\";
    else if (b < 0x20 || b == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", b);
      out += code;
    } else if (b >= 0x80) appendUtf8(out, b);
    else out += ch;
  }
  return out + "\"";
}

std::string keyText(std::string_view key) {
  bool bare = !key.empty();
  for (char c : key)
    bare = bare && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
  return bare ? std::string(key) : quoted(key);
}

std::string realText(double x) {
  char buffer[40];
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, x);
    if (std::strtod(buffer, nullptr) == x) break;
  }
  std::string s = buffer;
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

struct Patch {
  int offset;
  std::vector<uint8_t> bytes;
};

std::vector<Patch> differences(const std::vector<uint8_t>& want, const std::vector<uint8_t>& have) {
  std::vector<Patch> out;
  for (size_t i = 0; i < want.size(); ++i) {
    if (i < have.size() && want[i] == have[i]) continue;
    if (!out.empty() && size_t(out.back().offset) + out.back().bytes.size() == i) out.back().bytes.push_back(want[i]);
    else out.push_back(Patch{int(i), {want[i]}});
  }
  return out;
}

std::string patchesText(const std::vector<Patch>& patches) {
  std::string out = "raw = [\n";
  for (const Patch& p : patches) {
    out += "  { offset = " + std::to_string(p.offset) + ", bytes = [";
    for (size_t i = 0; i < p.bytes.size(); ++i) out += (i ? ", " : "") + std::to_string(p.bytes[i]);
    out += "] },\n";
  }
  return out + "]\n";
}

// ---------------------------------------------------------------------------
// What the second pass adds

struct Extras {
  std::vector<Patch> settings;
  int settingsLength = 0;           // 0: as the named fields make it
  std::vector<Patch> layout;
  std::map<std::pair<int, int>, bool> arithmetic;   // cell -> integer
};

struct Dumper {
  const ReadApplication& app;
  std::map<std::pair<int, int>, EntryValue> values;
  std::vector<std::string> styleNames;
  std::vector<bool> styleInput;
  std::map<std::pair<int, int>, const FormulaRecord*> formulas;
  std::vector<MenuTreeItem> menu;
  std::vector<NamedMenu> namedMenus;
  std::string problems;   // what the source has no words for (formulas, places, fields)
};

std::string alignmentPrefix(int alignment) {
  char p = prefixForAlignment(alignment);
  return std::string(1, p);
}

// A plain label as the source writes it: the prefix can be left out when
// the default prefix gives the same alignment and the text cannot be
// taken for anything else.
std::string labelText(const ApplicationDescription& d, CellHeader header, const std::string& text) {
  LabelAlignment defaultAlignment = kAlignLeft;
  alignmentForPrefix(d.worksheet.defaultLabelPrefix, &defaultAlignment);
  LabelAlignment alignment;
  bool startsSpecial = !text.empty() && (alignmentForPrefix(text[0], &alignment) ||
                                         std::string_view("0123456789+-.(@#$").find(text[0]) != std::string_view::npos);
  if (labelAlignment(header) == defaultAlignment && !startsSpecial && !text.empty()) return quoted(text);
  return quoted(alignmentPrefix(labelAlignment(header)) + text);
}

bool isNumberText(const std::string& text) {
  StackEntry n{};
  return readNumberText(text, &n);
}

std::string styleName(const StyleChoice& c, bool index0) {
  if (index0) return "default";
  std::string name = kStyleFormatNames[int(c.format)];
  if (formatTakesDecimals(c.format)) name += std::to_string(c.decimals);
  if (c.format == StyleFormat::kDateTime) name += std::to_string(c.kind);
  if (c.input) name += "-input";
  return name;
}

std::string styleFields(const StyleSpec& s, const std::string& name) {
  std::string out = "[[styles]]\nname = " + quoted(name) + "\n";
  StyleWords words{s.attrWord, s.styleWord, s.numberWord};
  StyleChoice c;
  if (!decomposeStyle(words, &c)) {
    return out + "words = [" + std::to_string(s.attrWord) + ", " + std::to_string(s.styleWord) + ", " +
           std::to_string(s.numberWord) + "]\n";
  }
  if (c.format != StyleFormat::kDefault) out += "format = " + quoted(kStyleFormatNames[int(c.format)]) + "\n";
  if (formatTakesDecimals(c.format) && c.decimals != 2) out += "decimals = " + std::to_string(c.decimals) + "\n";
  if (c.format == StyleFormat::kDateTime && c.kind != 1) out += "kind = " + std::to_string(c.kind) + "\n";
  if (c.sign != StyleSign::kUnset) out += "sign = " + quoted(kStyleSignNames[int(c.sign)]) + "\n";
  if (c.alwaysPoint) out += "always_point = true\n";
  if (c.trimZeros) out += "trim_zeros = true\n";
  if (c.blankZero) out += "blank_zero = true\n";
  if (c.align >= 0) out += "align = " + quoted(kStyleAlignNames[c.align]) + "\n";
  if (c.placeholder >= 0) out += "placeholder = " + quoted(kStylePlaceholderNames[c.placeholder]) + "\n";
  if (c.hidden) out += "hidden = true\n";
  if (c.highlight) out += "highlight = true\n";
  if (c.input) out += "input = true\n";
  return out;
}

void namesStyles(Dumper& dm) {
  const auto& styles = dm.app.description.styles;
  std::set<std::string> used;
  for (size_t i = 0; i < styles.size(); ++i) {
    StyleChoice c;
    StyleWords w{styles[i].attrWord, styles[i].styleWord, styles[i].numberWord};
    bool named = decomposeStyle(w, &c);
    std::string base = named ? styleName(c, i == 0) : (i == 0 ? "default" : "style" + std::to_string(i));
    std::string name = base;
    for (int k = 2; used.count(name); ++k) name = base + "-" + std::to_string(k);
    used.insert(name);
    dm.styleNames.push_back(name);
    dm.styleInput.push_back((styles[i].attrWord & kAttrInputCell) != 0);
  }
}

std::string entryText(const EntryValue& v) {
  switch (v.kind) {
    case EntryKind::kLong: return std::to_string(v.integer);
    case EntryKind::kReal: return realText(v.real);
    default: return {};
  }
}

// One cell's right-hand side.
std::string cellText(Dumper& dm, const CellSpec& c, const Extras& extras) {
  const ApplicationDescription& d = dm.app.description;
  CellHeader h = c.header;
  std::vector<std::string> fields;
  std::string value;   // the plain form when no fields are needed
  bool formula = (h & kFormulaMark) != 0;
  ValueState state = valueState(h);
  bool plain = isPlainLabel(h);
  auto it = dm.values.find({c.storeColumn, c.row});
  const EntryValue* initial = it == dm.values.end() ? nullptr : &it->second;

  int style = plain ? 0 : styleIndex(h);
  bool defaultInput = !plain && style < int(dm.styleInput.size()) && dm.styleInput[size_t(style)];
  bool input = !(h & kProtectedMark);

  std::string kind;   // when the value does not give it
  CellKind k = cellKind(h);
  ValueState defaultState = kValuePresent;
  if (plain) {
    value = labelText(d, h, c.text);
    if (h & kLabelHidden) fields.push_back("hidden = true");
    if (h & kLabelColourMark) fields.push_back("colour_mark = true");
    if (h & kLabelAttributeMark) fields.push_back("attribute_mark = true");
    if (h & kLabelSharedText) fields.push_back("shared = true");
    if (isLabelRun(h)) fields.push_back("rows = " + std::to_string(c.runCount));
  } else if (formula) {
    defaultState = kValueEmpty;
    auto f = dm.formulas.find({c.storeColumn, c.row});
    std::string text, problem;
    bool integer = false;
    if (f == dm.formulas.end()) {
      dm.problems += cellNameText(c.storeColumn, c.row) + " is a formula cell without a formula; ";
    } else if (!decompileUnit(f->second->code, d.addIns, &text, &integer, &problem)) {
      dm.problems += cellNameText(c.storeColumn, c.row) + ": " + problem + "; ";
    }
    std::string typed = text;
    if (!typed.empty() && std::string_view("+-@(.#$0123456789").find(typed[0]) == std::string_view::npos)
      typed = "+" + typed;
    if (isNumberText(typed) || typed.empty()) fields.push_back("formula = " + quoted(text));
    else value = quoted(typed);
    if (k != kKindReal) kind = k == kKindLong ? "integer" : k == kKindStyledLabel ? "label" : "plain";
    // A formula typed over keeps the value typed (or sorted) into it in
    // the data file.
    if ((h & kFormulaDetached) && initial && initial->kind != EntryKind::kEmpty) {
      if (initial->kind == EntryKind::kText) fields.push_back("typed_over = " + quoted(initial->text));
      else if (initial->kind == EntryKind::kLong || initial->kind == EntryKind::kReal)
        fields.push_back("typed_over = " + entryText(*initial));
      else if (!(initial->kind == EntryKind::kErr && state == kValueErr) &&
               !(initial->kind == EntryKind::kNa && state == kValueNa))   // the state gives those
        dm.problems += cellNameText(c.storeColumn, c.row) + ": a value typed over its formula that its state does not give; ";
    }
    auto a = extras.arithmetic.find({c.storeColumn, c.row});
    if (a != extras.arithmetic.end()) fields.push_back(std::string("arithmetic = ") + (a->second ? "\"integer\"" : "\"real\""));
  } else {
    // A data cell: its starting value is the data file's.
    defaultState = kValueEmpty;
    bool label = k == kKindStyledLabel;
    if (initial && initial->kind == EntryKind::kText && label) {
      fields.push_back("label = " + quoted(initial->text));
      defaultState = kValuePresent;
    } else if (initial && (initial->kind == EntryKind::kLong || initial->kind == EntryKind::kReal) && !label) {
      value = entryText(*initial);
      defaultState = kValuePresent;
      bool valueLong = initial->kind == EntryKind::kLong;
      if ((k == kKindLong) != valueLong) kind = k == kKindLong ? "integer" : "real";
    } else {
      if (k != kKindReal) kind = k == kKindLong ? "integer" : "label";
    }
  }
  if (!plain && style != 0) fields.push_back("style = " + quoted(dm.styleNames[size_t(style)]));
  if (input != defaultInput) fields.push_back(std::string("input = ") + (input ? "true" : "false"));
  if (!kind.empty()) fields.push_back("kind = " + quoted(kind));
  if (state != defaultState) {
    static const char* kStates[] = {"present", "empty", "err", "na"};
    fields.push_back(std::string("state = \"") + kStates[state >> 12] + "\"");
  }
  if (h & kPointerStopMark) fields.push_back("pointer_stop = true");
  if (h & kFormulaDetached) fields.push_back("detached = true");
  if (fields.empty() && !value.empty()) return value;
  std::string out = "{ ";
  if (!value.empty()) out += "value = " + value;
  for (const std::string& f : fields) out += (out.size() > 2 ? ", " : "") + f;
  return out + " }";
}

// The international words that are set, as [international] fields.
std::string internationalText(const ApplicationSettings& s) {
  std::string out;
  if (int v = settingsWord(s, kSetPunctuation); v >= kFirstPunctuationCode && v <= kLastPunctuationCode)
    out += "punctuation = " + std::to_string(v) + "\n";
  std::string currency;
  for (int i = 0; i < kCurrencyMaxChars && settingsByte(s, kSetCurrency + i) != 0; ++i)
    currency += char(settingsByte(s, kSetCurrency + i));
  if (!currency.empty()) out += "currency = " + quoted(currency) + "\n";
  int v = settingsWord(s, kSetCurrencyPrefix);
  if (v == 1 || v == 2) out += std::string("currency_before = ") + (v == 1 ? "true" : "false") + "\n";
  v = settingsWord(s, kSetNegativeParens);
  if (v == 1 || v == 2) out += std::string("negative = ") + (v == 1 ? "\"parentheses\"" : "\"sign\"") + "\n";
  static const char* kDates[] = {"m/d/y", "d/m/y", "d.m.y", "y-m-d"};
  static const char* kTimes[] = {":", ".", ",", "h"};
  static const char* kZeros[] = {"shown", "blank", "label"};
  if (v = settingsWord(s, kSetDateIntl); v >= 1 && v <= 4) out += std::string("date = \"") + kDates[v - 1] + "\"\n";
  if (v = settingsWord(s, kSetTimeIntl); v >= 1 && v <= 4) out += std::string("time = \"") + kTimes[v - 1] + "\"\n";
  if (v = settingsWord(s, kSetZeroDisplay); v >= 1 && v <= 3) out += std::string("zeros = \"") + kZeros[v - 1] + "\"\n";
  return out.empty() ? out : "[international]\n" + out + "\n";
}

// The name a macro item gives its action cell: a range name that starts
// there (one naming that cell alone first), else the cell's address.
std::string macroCellText(const ApplicationDescription& d, int column, int row) {
  const RangeNameSpec* found = nullptr;
  for (const RangeNameSpec& n : d.rangeNames) {
    if (n.range.firstColumn != column || n.range.firstRow != row) continue;
    bool single = n.range.lastColumn == column && n.range.lastRow == row;
    if (found == nullptr || (single && !(found->range.lastColumn == column && found->range.lastRow == row)))
      found = &n;
  }
  if (found != nullptr) return found->name;
  return column >= 1 && column <= kLastSheetColumn && row >= 1 && row <= kLastSheetRow ? cellNameText(column, row)
                                                                                         : std::string();
}

// A dialog variable: the print dialog's by name where the control edits
// it as its kind, else the number.
std::string variableText(int16_t type, int16_t routine, int16_t value) {
  const printdialog::Variable* v = printdialog::variableAt(value);
  if (v != nullptr && printfields::controlFitsVariable(type, routine, v->kind)) return quoted(v->name);
  return std::to_string(value);
}

// A validation: the print dialog's by name, else the number.
std::string validationText(int16_t number) {
  std::string_view name = printdialog::validationName(number);
  return name.empty() ? std::to_string(number) : quoted(name);
}

// A dialog's controls as [[....controls]] tables, placed from the
// dialog's corner.
void controlsText(const std::vector<MenuTreeItem>& list, const std::string& header, int originX, int originY,
                  std::string* out) {
  for (const MenuTreeItem& c : list) {
    int16_t type = c.kind == MenuItemKind::kDialog ? int16_t(4) : c.recordType;
    const ControlTypeWord* word = controlTypeOf(type, c.callback);
    *out += "[[" + header + "]]\ntype = " + quoted(word ? word->word : "custom") + "\n";
    if (!c.name.empty()) *out += "name = " + quoted(c.name) + "\n";
    if (!c.help.empty())
      *out += std::string(controlHasVariable(type) && c.value >= 256 ? "cell" : "help") + " = " + quoted(c.help) + "\n";
    if (c.x != originX) *out += "x = " + std::to_string(c.x - originX) + "\n";
    if (c.y != originY) *out += "y = " + std::to_string(c.y - originY) + "\n";
    if (c.width) {
      const char* name = type == 14 || type == 15 ? (c.width <= 16 ? "bit" : "width") : "width";
      if (type == 12 || type == 13 || type == 8) name = "value";
      *out += std::string(name) + " = " + std::to_string(c.width) + "\n";
    }
    if (c.height) *out += "height = " + std::to_string(c.height) + "\n";
    if (c.showClass) *out += "class = " + std::to_string(c.showClass) + "\n";
    // Every control that edits a variable names it, so that the source
    // gives the same numbers back.
    if (c.value || controlHasVariable(type)) *out += "variable = " + variableText(type, c.callback, c.value) + "\n";
    if (c.charClass) {
      static const char* kChars[] = {"any", "file", "path", "digits", "file-too"};
      int low = c.charClass & 0xFF;
      if ((c.charClass & ~0x1FF) == 0 && low <= 4) {
        if (low) *out += std::string("chars = \"") + kChars[low] + "\"\n";
        if (c.charClass & 0x100) *out += "secret = true\n";
      } else {
        *out += "chars = " + std::to_string(c.charClass) + "\n";
      }
    }
    if (c.callback && !(word && word->routine >= 0))
      *out += "validation = " + (type == 19 ? std::to_string(c.callback) : validationText(c.callback)) + "\n";
    *out += "\n";
    if (type == 4) controlsText(c.items, header + ".controls", c.x, c.y, out);
    else controlsText(c.items, header + ".controls", originX, originY, out);
  }
}

// The menu as [[menu]] tables, each item's menu in [[menu.items]] below it.
void menuText(Dumper& dm, const std::vector<MenuTreeItem>& list, const std::string& header, std::string* out) {
  for (const MenuTreeItem& item : list) {
    if (item.kind == MenuItemKind::kControl) {
      dm.problems += "a control stands in a menu outside every dialog; ";
      continue;
    }
    *out += "[[" + header + "]]\nname = " + quoted(item.name) + "\n";
    if (!item.help.empty()) *out += "help = " + quoted(item.help) + "\n";
    if (item.showClass) *out += "class = " + std::to_string(item.showClass) + "\n";
    if (item.x) *out += "x = " + std::to_string(item.x) + "\n";
    if (item.y) *out += "y = " + std::to_string(item.y) + "\n";
    if (item.width) *out += "width = " + std::to_string(item.width) + "\n";
    if (item.height) *out += "height = " + std::to_string(item.height) + "\n";
    switch (item.kind) {
      case MenuItemKind::kCommand: {
        std::string_view name = builtinCommandName(item.command);
        *out += "command = " + (name.empty() ? std::to_string(item.command) : quoted(name)) + "\n\n";
        break;
      }
      case MenuItemKind::kMacro: {
        std::string cell = macroCellText(dm.app.description, item.macroColumn, item.macroRow);
        // Row 0: the engine's row edits deleted the macro's rows, and the
        // item runs nothing.
        if (cell.empty() && item.macroRow == 0)
          dm.problems += "the menu item " + quoted(item.name) + " runs nothing (its macro's rows were deleted); ";
        else if (cell.empty())
          dm.problems += "the menu item " + quoted(item.name) + " runs a macro outside the worksheet; ";
        *out += "macro = " + quoted(cell) + "\n\n";
        break;
      }
      case MenuItemKind::kMenu:
        *out += "\n";
        menuText(dm, item.items, header + ".items", out);
        break;
      case MenuItemKind::kDialog:
        if (item.value) dm.problems += "the dialog " + quoted(item.name) + " keeps a variable the source cannot give; ";
        if (item.charClass) dm.problems += "the dialog " + quoted(item.name) + " has a character class; ";
        if (item.callback) *out += "validation = " + validationText(item.callback) + "\n";
        *out += item.items.empty() ? "controls = []\n\n" : "\n";
        controlsText(item.items, header + ".controls", item.x, item.y, out);
        break;
      case MenuItemKind::kControl: break;
    }
  }
}

// Each section's text ends with a blank line; a section with nothing to
// say is left out.

std::string applicationText(const ApplicationDescription& d, const std::string& programName) {
  std::string a;
  if (!programName.empty()) a += "name = " + quoted(programName) + "\n";
  if (d.writeMenuState) {
    a += "menu_state = [";
    for (size_t i = 0; i < d.menuState.size(); ++i) a += (i ? ", " : "") + std::to_string(d.menuState[i]);
    a += "]\n";
  }
  return a.empty() ? a : "[application]\n" + a + "\n";
}

// The colour sets that differ from a fresh block's, as one inline table.
std::string coloursText(const ApplicationSettings& s, const ApplicationSettings& fresh) {
  static const char* kSets[] = {"alternative", "normal", "mono"};
  std::string c;
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> have = colourSet(s, ColourSet(i)), want = colourSet(fresh, ColourSet(i));
    if (have == want) continue;
    c += (c.empty() ? "" : ", ") + std::string(kSets[i]) + " = [";
    for (size_t k = 0; k < have.size(); ++k) c += (k ? ", " : "") + std::to_string(have[k]);
    c += "]";
  }
  return c.empty() ? c : "colours = { " + c + " }\n";
}

// The named fields that differ from a fresh block.
std::string settingsText(const ApplicationSettings& s, const Extras& extras) {
  ApplicationSettings fresh = defaultSettings();
  std::string st;
  if (extras.settingsLength) st += "length = " + std::to_string(extras.settingsLength) + "\n";
  if (titleMode(s) != titleMode(fresh))
    st += titleMode(s) == kTitleModeWaitForKey ? "title_mode = \"wait-for-key\"\n"
                                                : "title_mode = " + std::to_string(titleMode(s)) + "\n";
  // Values the fields refuse (a place off the screen, a screen the engine
  // cannot show) travel as raw bytes.
  if ((loadingColumn(s) != loadingColumn(fresh) || loadingRow(s) != loadingRow(fresh)) && loadingPositionValid(s))
    st += "loading_message = { column = " + std::to_string(loadingColumn(s)) + ", row = " +
          std::to_string(loadingRow(s)) + " }\n";
  int lines = screenLineSetting(s);
  if (lines != screenLineSetting(fresh) && (lines == 24 || lines == 42 || lines == 49))
    st += "screen_lines = " + std::to_string(lines) + "\n";
  if (applicationScreenLayout(s)) st += "application_screen = true\n";
  if (indicatorOnTopSetting(s)) st += "indicator_on_top = true\n";
  if (messagesAtBottomSetting(s)) st += "messages_at_bottom = true\n";
  if (framelessSetting(s)) st += "frameless = true\n";
  if (quitConfirmation(s)) st += "quit_confirmation = true\n";
  if (!dataFileExtensionSetting(s).empty()) st += "data_file_extension = " + quoted(dataFileExtensionSetting(s)) + "\n";
  if (compressionOn(s)) st += "compression = true\n";
  if (scramblingOn(s)) st += "scrambling = true\n";
  if (int locks = editLocks(s); locks != 0) {
    static const char* kLocks[] = {"create_cells", "change_unstyled", "change_plain_labels", "replace_plain_labels"};
    std::string l;
    for (int i = 0; i < 4; ++i) {
      const char* when = (locks & (1 << i)) ? "always" : (locks & (1 << (i + 4))) ? "keyboard" : nullptr;
      if (when) l += (l.empty() ? "" : ", ") + std::string(kLocks[i]) + " = \"" + when + "\"";
    }
    if (!l.empty()) st += "edit_locks = { " + l + " }\n";
  }
  if (alternativeColourOn(s)) st += "alternative_colours = true\n";
  st += coloursText(s, fresh);
  if (!settingsPassword(s).empty()) st += "password = " + quoted(settingsPassword(s)) + "\n";
  if (breakOffState(s) != 0) st += "break_off = " + std::to_string(breakOffState(s)) + "\n";
  if (applicationFileFixed(s)) st += "file_fixed = true\n";
  if (!drillDownOption(s)) st += "drill_down = false\n";
  if (!extras.settings.empty()) st += patchesText(extras.settings);
  return st.empty() ? st : "[settings]\n" + st + "\n";
}

// A style's fields as an inline table: { format = "fixed", decimals = 0 }.
std::string inlineStyle(StyleWords w) {
  std::string fields = styleFields(StyleSpec{w.attrWord, w.styleWord, w.numberWord}, "");
  fields = fields.substr(fields.find('\n', fields.find("name = ")) + 1);   // no header, no name
  std::string inline_;
  for (size_t at = 0; at < fields.size();) {
    size_t end = fields.find('\n', at);
    inline_ += (inline_.empty() ? "" : ", ") + fields.substr(at, end - at);
    at = end + 1;
  }
  return "{ " + inline_ + " }";
}

// The windows' default format as an inline style, when the three windows
// agree on one other than the general format.
std::string windowDefaultText(const ApplicationDescription& d) {
  auto word = [&](int offset) { return uint16_t(getInt16(d.layoutBase.data() + offset)); };
  StyleWords w0{word(kLayoutWindowDefaultAttr), word(kLayoutWindowDefaultStyle), word(kLayoutWindowDefaultNumber)};
  bool same = true;
  for (int i = 1; i < 3; ++i)
    same = same && word(kLayoutWindowDefaultAttr + 2 * i) == w0.attrWord &&
           word(kLayoutWindowDefaultStyle + 2 * i) == w0.styleWord &&
           word(kLayoutWindowDefaultNumber + 2 * i) == w0.numberWord;
  bool general = w0.attrWord == 0 && w0.styleWord == kStyleGeneral && w0.numberWord == kNumTrimZeros;
  if (!same || general) return {};
  return "default_format = " + inlineStyle(w0) + "\n";
}

std::string worksheetText(const ApplicationDescription& d, const Extras& extras) {
  const WorksheetSpec& w = d.worksheet;
  WorksheetSpec defaults;
  std::string ws;
  if (w.lastColumnInUse != defaults.lastColumnInUse || w.lastRowInUse != defaults.lastRowInUse)
    ws += "used_area = " + quoted(cellNameText(w.lastColumnInUse, w.lastRowInUse)) + "\n";
  if (w.cellPointerColumn != 1 || w.cellPointerRow != 1)
    ws += "start = " + quoted(cellNameText(w.cellPointerColumn, w.cellPointerRow)) + "\n";
  if (w.defaultLabelPrefix != '\'' && (w.defaultLabelPrefix == '"' || w.defaultLabelPrefix == '^'))
    ws += "label_prefix = " + quoted(std::string(1, w.defaultLabelPrefix)) + "\n";
  if (w.recalcAutomatic == 0) ws += "recalculation = \"manual\"\n";
  if (w.defaultColumnWidth[0] == w.defaultColumnWidth[1] && w.defaultColumnWidth[1] == w.defaultColumnWidth[2]) {
    if (w.defaultColumnWidth[0] != 9 && w.defaultColumnWidth[0] >= 1)
      ws += "default_width = " + std::to_string(w.defaultColumnWidth[0]) + "\n";
  } else {
    ws += "default_width = [" + std::to_string(w.defaultColumnWidth[0]) + ", " + std::to_string(w.defaultColumnWidth[1]) +
          ", " + std::to_string(w.defaultColumnWidth[2]) + "]\n";
  }
  std::string widths;
  for (int c = 0; c < kLastSheetColumn; ++c)
    if (w.columnWidth[c] != 0 && w.columnWidth[c] <= kMaxColumnWidth)
      widths += (widths.empty() ? "" : ", ") + columnNameText(c + 1) + " = " + std::to_string(w.columnWidth[c]);
  if (!widths.empty()) ws += "widths = { " + widths + " }\n";
  std::string hidden;
  for (int c = 1; c <= kLastSheetColumn; ++c)
    if (settingsWord(d.settings, kSetHiddenColumns + 2 * ((c - 1) / 8)) & (1 << ((c - 1) % 8)))
      hidden += (hidden.empty() ? "" : ", ") + quoted(columnNameText(c));
  if (!hidden.empty()) ws += "hidden = [" + hidden + "]\n";
  if (w.fixedRows) ws += "fixed_rows = " + std::to_string(w.fixedRows) + "\n";
  if (w.saveScope) ws += "save_scope = " + std::to_string(w.saveScope) + "\n";
  if (w.linkLastRow) ws += "link_last_row = " + std::to_string(w.linkLastRow) + "\n";
  if (w.currentWindow == 2) ws += "window = 2\n";
  if (!d.formulaCodeRecords) ws += "formula_code_records = false\n";
  ws += windowDefaultText(d);
  if (!d.layoutTexts.helpFileName.empty()) ws += "help_file = " + quoted(d.layoutTexts.helpFileName) + "\n";
  if (!d.layoutTexts.zeroLabel.empty()) ws += "zero_label = " + quoted(d.layoutTexts.zeroLabel) + "\n";
  {
    const std::string* texts[] = {&d.layoutTexts.longText, &d.layoutTexts.mediumText[0], &d.layoutTexts.mediumText[1],
                                  &d.layoutTexts.shortText[0], &d.layoutTexts.shortText[1]};
    int last = -1;
    for (int i = 0; i < 5; ++i)
      if (!texts[i]->empty()) last = i;
    if (last >= 0) {
      ws += "texts = [";
      for (int i = 0; i <= last; ++i) ws += (i ? ", " : "") + quoted(*texts[i]);
      ws += "]\n";
    }
  }
  if (!extras.layout.empty()) ws += patchesText(extras.layout);
  return ws.empty() ? ws : "[worksheet]\n" + ws + "\n";
}

std::string stylesText(const Dumper& dm) {
  const ApplicationDescription& d = dm.app.description;
  std::string out;
  for (size_t i = 0; i < d.styles.size(); ++i) out += styleFields(d.styles[i], dm.styleNames[i]) + "\n";
  return out;
}

std::string namesText(const ApplicationDescription& d) {
  if (d.rangeNames.empty()) return {};
  std::string out = "[names]\n";
  for (const RangeNameSpec& n : d.rangeNames) out += keyText(n.name) + " = " + quoted(rangeNameText(n.range)) + "\n";
  return out + "\n";
}

// Cells, row by row.
std::string cellsText(Dumper& dm, const Extras& extras) {
  std::vector<const CellSpec*> cells;
  for (const CellSpec& c : dm.app.description.cells) cells.push_back(&c);
  std::stable_sort(cells.begin(), cells.end(), [](const CellSpec* a, const CellSpec* b) {
    return std::pair(a->row, a->storeColumn) < std::pair(b->row, b->storeColumn);
  });
  if (cells.empty()) return {};
  std::string out = "[cells]\n";
  for (const CellSpec* c : cells) out += cellNameText(c->storeColumn, c->row) + " = " + cellText(dm, *c, extras) + "\n";
  return out + "\n";
}

std::string titleText(const ApplicationDescription& d) {
  int lastLine = -1;
  for (int i = 0; i < kTitleLines; ++i)
    if (!d.titleLines[size_t(i)].empty()) lastLine = i;
  if (lastLine < 0) return {};
  std::string out = "[title]\nlines = [\n";
  for (int i = 0; i <= lastLine; ++i) out += "  " + quoted(d.titleLines[size_t(i)]) + ",\n";
  return out + "]\n\n";
}

std::string addInsText(const ApplicationDescription& d) {
  if (d.addIns.empty()) return {};
  std::string out = "[addins]\n";
  for (const AddInSpec& a : d.addIns) out += keyText(a.name) + " = " + std::to_string(a.number) + "\n";
  return out + "\n";
}

// Messages: those that differ from the default catalogue, or all of them
// when the file lacks some of the catalogue's. The last section: no blank
// line follows.
std::string messagesText(const ApplicationDescription& d) {
  std::map<int, const MessageSpec*> have;
  for (const MessageSpec& m : d.messages) have[m.number] = &m;
  bool complete = true;
  std::map<int, std::string> catalogue;
  for (const CatalogueMessage& m : defaultCatalogue()) {
    catalogue[m.number] = m.text;
    if (!have.count(m.number)) complete = false;
  }
  std::string ms;
  if (!complete) ms += "defaults = false\n";
  for (auto& [number, m] : have) {
    auto def = catalogue.find(number);
    if (complete && def != catalogue.end() && def->second == m->text && !m->resident) continue;
    ms += "\"" + std::to_string(number) + "\" = ";
    ms += m->resident ? "{ text = " + quoted(m->text) + ", resident = true }\n" : quoted(m->text) + "\n";
  }
  return ms.empty() ? ms : "[messages]\n" + ms;
}

// ---------------------------------------------------------------------------
// Graphs

// A graph record's fields, those that differ from what a graph table
// starts from; then raw patches for what the fields cannot say.
std::string graphText(const std::string& bytes) {
  std::string defaultBytes, ignored;
  graphRecordFromSource("", &defaultBytes, &ignored);
  GraphRecord def = unpackGraphRecord(reinterpret_cast<const uint8_t*>(defaultBytes.data()));
  GraphRecord g = unpackGraphRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
  static const char* const kTypes[] = {"line", "bar", "xy", "stacked", "pie", "high-low", "mixed"};
  static const char* const kStyles[] = {"none", "lines", "symbols", "both"};
  static const char* const kPlacements[] = {"centre", "right", "below", "left", "above", "none"};
  static const char* const kFour[] = {"none", "across", "category", "both"};
  static const char* const kScales[] = {"none", "left", "right", "both"};
  std::string out;
  auto text = [&](const char* key, const std::string& value, const std::string& was) {
    if (value != was) out += std::string(key) + " = " + quoted(value) + "\n";
  };
  auto flag = [&](const char* key, bool value, bool was) {
    if (value != was) out += std::string(key) + " = " + (value ? "true" : "false") + "\n";
  };
  if (g.type != def.type && g.type >= 1 && g.type <= 7) out += "type = " + quoted(kTypes[g.type - 1]) + "\n";
  if (rangeSet(g.xRange)) out += "x = " + quoted(rangeNameText(g.xRange)) + "\n";
  text("title", g.firstTitle, def.firstTitle);
  text("subtitle", g.secondTitle, def.secondTitle);
  text("x_title", g.xTitle, def.xTitle);
  text("y_title", g.valueTitle, def.valueTitle);
  for (int s = 0; s < kGraphSeries; ++s) {
    std::string fields;
    auto add = [&](const std::string& field) { fields += (fields.empty() ? "" : ", ") + field; };
    size_t i = size_t(s);
    if (rangeSet(g.data[i])) add("range = " + quoted(rangeNameText(g.data[i])));
    if (g.legends[i] != def.legends[i]) add("legend = " + quoted(g.legends[i]));
    if (g.styles[i] != def.styles[i] && g.styles[i] >= 0 && g.styles[i] <= 3) add("style = " + quoted(kStyles[g.styles[i]]));
    if (rangeSet(g.dataLabels[i])) add("labels = " + quoted(rangeNameText(g.dataLabels[i])));
    if (g.placements[i] != def.placements[i] && g.placements[i] >= 0 && g.placements[i] <= 5)
      add("placement = " + quoted(kPlacements[g.placements[i]]));
    if (seriesIsArea(g, s)) add("area = true");
    if (!fields.empty()) out += std::string(1, char('a' + s)) + " = { " + fields + " }\n";
  }
  flag("colour", g.options3 & kOptColour, def.options3 & kOptColour);
  if ((g.options3 & 3) != (def.options3 & 3)) out += "grid = " + quoted(kFour[g.options3 & 3]) + "\n";
  int scale = (g.options3 >> 3) & 3;
  if (scale != ((def.options3 >> 3) & 3)) out += "scale = " + quoted(kScales[scale]) + "\n";
  flag("horizontal", g.options1 & kOptHorizontal, false);
  flag("stacked", g.options1 & kOptStackSeries, false);
  flag("three_d", g.options1 & kOpt3D, false);
  if (g.options1 & 0xF0) {
    static const char* const kEdges[] = {"left", "right", "top", "bottom"};
    std::string edges;
    for (int e = 0; e < 4; ++e)
      if (g.options1 & (kOptNoLeftEdge << e)) edges += (edges.empty() ? "" : ", ") + quoted(kEdges[e]);
    out += "no_frame = [" + edges + "]\n";
  }
  flag("no_margin", g.options2 & kOptNoMargin, false);
  flag("no_x_zero", g.options2 & kOptNoVerticalZero, false);
  flag("no_y_zero", g.options2 & kOptNoHorizontalZero, false);
  if (g.manualBits & kManualValue) out += "y_scale = [" + realText(g.valueLower) + ", " + realText(g.valueUpper) + "]\n";
  if (g.manualBits & kManualX) out += "x_scale = [" + realText(g.xLower) + ", " + realText(g.xUpper) + "]\n";
  if (g.skipFactor != def.skipFactor && g.skipFactor >= 1 && g.skipFactor <= 8192)
    out += "skip = " + std::to_string(g.skipFactor) + "\n";
  if (!(g.valueFormat == def.valueFormat))
    out += "y_format = " + inlineStyle({g.valueFormat.attrWord, g.valueFormat.styleWord, g.valueFormat.numberWord}) + "\n";
  if (!(g.xFormat == def.xFormat))
    out += "x_format = " + inlineStyle({g.xFormat.attrWord, g.xFormat.styleWord, g.xFormat.numberWord}) + "\n";
  flag("x_caption", g.xCaption == 1, false);
  flag("y_caption", g.valueCaption == 1, false);
  std::string again, problems;
  if (!graphRecordFromSource(out, &again, &problems)) again.assign(bytes.size(), '\0');
  std::vector<uint8_t> want(bytes.begin(), bytes.end()), have(again.begin(), again.end());
  std::vector<Patch> patches = differences(want, have);
  if (!patches.empty()) out += patchesText(patches);
  return out;
}

std::string graphsText(const ApplicationDescription& d) {
  std::string out;
  if (d.layoutBase.size() >= size_t(kLayoutCurrentGraph + kGraphRecordSize)) {
    std::string current(d.layoutBase.begin() + kLayoutCurrentGraph,
                        d.layoutBase.begin() + kLayoutCurrentGraph + kGraphRecordSize);
    if (current.find_first_not_of('\0') != std::string::npos) out += "[graph]\n" + graphText(current) + "\n";
  }
  for (const GraphNameSpec& g : d.graphNames) {
    std::string bytes = g.graphRecord;
    bytes.resize(size_t(kGraphRecordSize), '\0');
    out += "[graphs." + keyText(g.name) + "]\n" + graphText(bytes) + "\n";
  }
  return out;
}

// [print]: the fields that differ from the built-in values; the table
// alone when the block has a print region and nothing else.
std::string printSettingsText(const ApplicationSettings& s) {
  using namespace printfields;
  if (!printRegionPresent(s)) return {};
  std::string out = "[print]\n";
  auto line = [&](std::string_view name, const std::string& value) { out += std::string(name) + " = " + value + "\n"; };
  for (const RangeField& f : kRanges)
    if (CellRange r = printRangeSetting(s, f.range); printRangeIsSet(r)) line(f.name, quoted(rangeText(r)));
  for (const WordField& f : kNumbers)
    if (printWord(s, f.word) != printWordDefault(f.word)) line(f.name, std::to_string(printWord(s, f.word)));
  for (const SwitchField& f : kSwitches)
    if (printWord(s, f.word) != printWordDefault(f.word)) line(f.name, printWord(s, f.word) != 0 ? "true" : "false");
  for (const TextField& f : kTexts)
    if (!printText(s, f.text).empty()) line(f.name, quoted(printText(s, f.text)));
  if (int port = printWord(s, PrintWord::kPort); port != printWordDefault(PrintWord::kPort) && port >= 0 && port < 8)
    line("port", quoted(kPorts[port]));
  if (int baud = printWord(s, PrintWord::kBaud); baud != printWordDefault(PrintWord::kBaud) && baud >= 0 && baud <= 8)
    line("baud", quoted(kBauds[baud]));
  for (int i = 1; i < 5; ++i)
    if (printWord(s, PrintWord::kParity) == kParityFields[i]) line("parity", quoted(kParities[i]));
  if (int bits = printWord(s, PrintWord::kWordLength); bits != printWordDefault(PrintWord::kWordLength))
    line("data_bits", std::to_string(5 + (bits & 3)));
  if (printWord(s, PrintWord::kStopBits) == 4) line("stop_bits", "2");
  int options = printWord(s, PrintWord::kPrintManagerOptions);
  for (int i = 1; i < 3; ++i)
    if ((options & (kPmPortrait | kPmLandscape)) == kOrientationBits[i]) line("orientation", quoted(kOrientations[i]));
  if (options & kPmNoFormFeed) line("no_form_feed", "true");
  for (int i = 1; i < 4; ++i)
    if ((options & (kPmHorizontal | kPmVertical)) == kDirectionBits[i]) line("direction", quoted(kDirections[i]));
  std::string queues;
  int lastQueue = -1;
  for (int i = 0; i < 4; ++i)
    if (!printText(s, PrintText(int(PrintText::kQueue1) + i)).empty()) lastQueue = i;
  for (int i = 0; i <= lastQueue; ++i)
    queues += std::string(i ? ", " : "") + quoted(printText(s, PrintText(int(PrintText::kQueue1) + i)));
  if (lastQueue >= 0) line("queues", "[" + queues + "]");
  return out + "\n";
}

// The whole application as source, one section after the other.
std::string sourceText(Dumper& dm, const Extras& extras, const std::string& programName) {
  const ApplicationDescription& d = dm.app.description;
  std::string out = applicationText(d, programName);
  out += settingsText(d.settings, extras);
  out += internationalText(d.settings);
  out += printSettingsText(d.settings);
  out += worksheetText(d, extras);
  out += stylesText(dm);
  out += namesText(d);
  out += cellsText(dm, extras);
  menuText(dm, dm.menu, "menu", &out);
  for (const NamedMenu& named : dm.namedMenus) {
    out += "[[named_menus]]\nname = " + quoted(named.name) + "\n\n";
    menuText(dm, named.items, "named_menus.items", &out);
  }
  out += titleText(d);
  out += graphsText(d);
  out += addInsText(d);
  out += messagesText(d);
  return out;
}

bool compileSourceText(const std::string& text, std::vector<uint8_t>* file, std::string* error) {
  SourceApplication source;
  ApplicationDescription d;
  std::vector<SourceProblem> errors, warnings;
  if (!readSourceText(text, "dump", &source, &errors) || !compileApplication(source, &d, &errors, &warnings)) {
    *error = errors.empty() ? "the dump does not compile" : problemText(errors.front());
    return false;
  }
  BuiltApplication built;
  if (!buildApplication(d, &built, error)) return false;
  *file = built.file;
  return true;
}

// Empty when the file cannot be read.
std::vector<uint8_t> readBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string why;
  readInputFile(path, &bytes, &why);
  return bytes;
}

// [help] from the help file beside the application, when there is one
// that reads: a multi-line literal when the text allows it.
std::string helpSection(const ApplicationDescription& d, const std::string& path) {
  if (d.layoutTexts.helpFileName.empty()) return {};
  std::string helpPath = helpFilePathFor(d, path);
  if (!fileExists(helpPath)) return {};
  std::vector<uint8_t> bytes = readBytes(helpPath);
  int count = 0;
  uint32_t indexAt = 0;
  if (!readHelpHeader(bytes, &count, &indexAt)) return {};
  HelpScreens screens;
  screens.resize(size_t(count));
  for (int n = 1; n <= count; ++n) readHelpScreen(bytes, count, indexAt, n, &screens[size_t(n - 1)]);
  std::string text = helpSourceText(screens);
  bool literal = text.find("'''") == std::string::npos && (text.empty() || text.back() == '\n');
  for (char ch : text)
    if ((uint8_t(ch) < 0x20 && ch != '\n') || ch == 0x7F) literal = false;
  if (literal) {
    // Line by line: the code page has a picture for the newline byte.
    std::string out = "\n[help]\ntext = '''\n";
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find('\n', from);
      out += cp437ToUtf8(std::string_view(text).substr(from, end - from)) + "\n";
      from = end + 1;
    }
    return out + "'''\n";
  }
  return "\n[help]\ntext = " + quoted(text) + "\n";
}

// The parts of the file compiled from the dump that differ from the
// dumped file's, for the note; a file the engine saved has its formula
// code records in the program's form, which the compiler leaves to the
// engine's loading, and so its sections lie elsewhere.
std::string differingPartsText(const ReadApplication& app, const std::vector<uint8_t>& compiled) {
  ReadApplication back;
  std::string why;
  if (!readApplicationBytes(compiled, &back, &why)) return {};
  const ApplicationDescription& a = app.description;
  const ApplicationDescription& b = back.description;
  auto sameCells = [](const std::vector<CellSpec>& x, const std::vector<CellSpec>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (x[i].storeColumn != y[i].storeColumn || x[i].row != y[i].row || x[i].header != y[i].header ||
          x[i].text != y[i].text || x[i].runCount != y[i].runCount)
        return false;
    return true;
  };
  std::vector<std::string> parts;
  if (app.engineCodeRecords)
    parts.push_back("the formula code records (saved as the engine's program made them, compiled as empty labels "
                    "that the engine's loading makes into the same)");
  if (a.formulas.size() != b.formulas.size()) parts.push_back("the formula list");
  for (size_t i = 0; i < a.formulas.size() && i < b.formulas.size(); ++i)
    if (a.formulas[i].column != b.formulas[i].column || a.formulas[i].row != b.formulas[i].row ||
        a.formulas[i].code != b.formulas[i].code) {
      parts.push_back("the formula code of " + cellNameText(a.formulas[i].column, a.formulas[i].row));
      break;
    }
  if (!sameCells(a.cells, b.cells)) parts.push_back("the cells");
  if (a.layoutBase != b.layoutBase) parts.push_back("the layout block");
  if (settingsFileImage(a.settings) != settingsFileImage(b.settings)) parts.push_back("the settings");
  if (a.menuState != b.menuState) parts.push_back("the menu state");
  if (a.textPool != b.textPool)
    parts.push_back("the menu texts (the save left the old addresses of moved cells in the pool, the compile "
                    "writes each text once)");
  if (parts.empty()) return " The sections lie in other places.";
  std::string out = " It differs in ";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "; " : "") + parts[i];
  return out + ".";
}

// What a store column beyond the worksheet holds, for the refusal.
std::string storeTableText(int column) {
  if (column >= kMovingBandFirst && column <= kMovingBandLast) return " (the band that moves with the rows)";
  if (column >= kRegressionFirst && column <= kRegressionLast) return " (the regression's work matrix)";
  if (column == kFileLinkColumn) return " (the file-link table)";
  if (column >= kFormulaCodeColumnFirst && column <= kFormulaCodeColumnLast)
    return " (formula code records that match no formula of the list)";
  if (column == kChoiceListColumn) return " (the choice lists' scratch rows)";
  return {};
}

std::string stampedName(const std::vector<uint8_t>& prefix) {
  std::string_view bytes(reinterpret_cast<const char*>(prefix.data()), prefix.size());
  size_t field = findStampField(bytes);
  if (field == std::string_view::npos || field == kStampTwice) return {};
  ProgramStamp stamp = decodeStamp(bytes.substr(field, kStampNameLength + 1));
  return stamp.boundMode ? stamp.appName : std::string();
}

}  // namespace

bool dumpApplicationFile(const std::string& path, std::string* text, std::string* error, bool showPassword) {
  std::vector<uint8_t> file;
  if (!readInputFile(path, &file, error)) return false;
  if (file.empty()) {
    *error = "the file is empty";
    return false;
  }
  ReadApplication app;
  if (!readApplicationBytes(file, &app, error)) return false;
  if (!app.otherRecords.empty()) {
    *error = "the file has records in store column " + std::to_string(app.otherRecords[0].storeColumn) +
             storeTableText(app.otherRecords[0].storeColumn) + ", which the source format has no words for";
    return false;
  }
  if (!showPassword && !settingsPassword(app.description.settings).empty()) {
    *error = "the application has a password, which the source would show in the clear; give --show-password to dump it";
    return false;
  }
  Dumper dm{app, {}, {}, {}, {}, {}, {}, {}};
  std::string why;
  if (!menuTreeFromRecords(app.description.menuRecords, app.description.textPool, &dm.menu, &dm.namedMenus, &why) &&
      !menuTreeFromSavedRecords(app.description.menuRecords, app.description.textPool, &dm.menu, &dm.namedMenus,
                                &(why = std::string()))) {
    *error = "the file's menus have no source form: " + why;
    return false;
  }
  // Formulas and typed numbers are written in the application's notation.
  struct Notation {
    InternationalSettings before = international;
    explicit Notation(const ApplicationSettings& s) { internationalFromSettings(s); }
    ~Notation() { international = before; }
  } notation(app.description.settings);
  std::string dataPath = dataFilePathFor(app.description, path);
  if (fileExists(dataPath)) {
    std::vector<DataCell> values;
    if (readInitialValues(readBytes(dataPath), &values))
      for (const DataCell& c : values) dm.values[{c.column, c.row}] = c.value;
  }
  namesStyles(dm);
  for (const FormulaRecord& f : app.description.formulas) dm.formulas[{f.column, f.row}] = &f;
  std::string name = stampedName(app.description.executablePrefix);

  // The application part alone: what compiling the source gives back.
  std::vector<uint8_t> want(file.begin() + long(app.description.executablePrefix.size()), file.end());

  Extras extras;
  std::string first = sourceText(dm, extras, name);
  if (!dm.problems.empty()) {
    *error = "the source has no words for: " + dm.problems;
    return false;
  }
  std::vector<uint8_t> again;
  if (!compileSourceText(first, &again, error)) return false;
  ReadApplication back;
  if (!readApplicationBytes(again, &back, error)) return false;

  // What the named fields could not say.
  std::vector<uint8_t> wantSettings = settingsFileImage(app.description.settings);
  std::vector<uint8_t> haveSettings = settingsFileImage(back.description.settings);
  if (wantSettings.size() != haveSettings.size()) {
    extras.settingsLength = int(wantSettings.size());
    haveSettings.resize(wantSettings.size(), 0);
    haveSettings[0] = uint8_t(wantSettings.size());
    haveSettings[1] = uint8_t(wantSettings.size() >> 8);
  }
  extras.settings = differences(wantSettings, haveSettings);
  extras.layout = differences(app.description.layoutBase, back.description.layoutBase);
  std::map<std::pair<int, int>, bool> backIntegers;
  for (const FormulaRecord& f : back.description.formulas)
    backIntegers[{f.column, f.row}] = readWord(f.code.data()) == kOpIntUnit;
  for (const FormulaRecord& f : app.description.formulas) {
    bool integer = f.code.size() >= 2 && readWord(f.code.data()) == kOpIntUnit;
    auto it = backIntegers.find({f.column, f.row});
    if (it != backIntegers.end() && it->second != integer) extras.arithmetic[{f.column, f.row}] = integer;
  }

  std::string second = sourceText(dm, extras, name);
  std::vector<uint8_t> final;
  std::string note;
  if (!compileSourceText(second, &final, error)) return false;
  if (final != want) {
    size_t at = 0;
    while (at < final.size() && at < want.size() && final[at] == want[at]) ++at;
    note = "# Note: compiling this source does not give the same file again; the first difference is at byte " +
           std::to_string(at) + " of the application part." + differingPartsText(app, final) + "\n\n";
  }
  *text = "# An application file as source (talyxc --dump).\n\n" + note + second +
          helpSection(app.description, path);
  return true;
}
