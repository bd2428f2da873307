// A menu item with "controls": a dialog box and its controls, placed
// relative to the dialog's corner and turned into the records of the
// menu and dialog resource with the menu.
#include "compiler/sourceread_internal.h"

#include "compiler/menutree.h"
#include "compiler/print_fields.h"

namespace sourceread {

namespace {

// Builds the tree of a dialog's controls under its MenuTreeItem. readDialogItem checks the box and
// starts readControls, which calls readControl for each entry; readControl calls readControls
// again for nested controls, handing down the corner that positions count from and the depth.
// Automatic variable numbers come from counters in the Reader that are not reset for each dialog,
// so reading order decides them. Names in "cell" are looked up on the spot, so the range names
// have to be in the description beforehand. A control with a problem is left out of its list.
const std::vector<std::string_view> kControlFields = {"type",  "name",  "help",   "cell",       "variable", "x",
                                                      "y",     "width", "height", "value",      "bit",      "chars",
                                                      "secret", "class", "validation", "controls"};

constexpr int kScreenColumns = 80;
constexpr int kScreenRowsMost = 50;
constexpr int kDialogWidthLeast = 24;   // room for the automatic OK and CANCEL
constexpr int kDialogHeightLeast = 5;
constexpr int kDialogVariablesMost = 511;
constexpr int kValidationsMost = 39;
// Lies above the classes 0 to 4 that the words give, so both fit in charClass: a secret field of
// class "digits" holds 3 + 256 = 259.
constexpr int kSecretFieldBit = 0x100;

// Declared ahead because readControl and readControls call each other.
void readControls(Reader& r, const toml::node& node, int originX, int originY, int depth,
                  std::vector<MenuTreeItem>* out);

// A place relative to the dialog's corner, kept as a screen position.
bool placeField(Reader& r, const toml::table& t, std::string_view name, int origin, uint8_t* out) {
  long v = 0;
  // An absent field is no failure: the item keeps the position it had. A bad one has been reported
  // by integerField.
  if (!integerField(r, t, name, -255, 255, &v)) return true;
  long at = origin + v;
  // The sum has to fit the record's single byte. With the corner at 10, a value of 5 gives 15,
  // while -12 gives -2 and is refused.
  if (at < 0 || at > 255) {
    error(r, *t.get(name), "\"" + std::string(name) + "\" places the control at " + std::to_string(at) +
                               " on the screen (0 to 255; it counts from the dialog's corner)");
    return false;
  }
  *out = uint8_t(at);
  return true;
}

// A "cell" names where the control's value lives: a cell address or a
// range name of [names].
bool checkCellName(Reader& r, const toml::node& node, const std::string& text) {
  int column = 0, row = 0;
  // An address is tried first, so a text that reads as a cell is never looked up as a range name.
  if (parseCellName(text, &column, &row)) return true;
  // The list is compared in capitals, so a name may be written in either case; only the letters a
  // to z are changed.
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  for (const RangeNameSpec& n : r.app->description.rangeNames)
    if (n.name == upper) return true;
  error(r, node, "\"cell\" names a cell or a range of [names]; \"" + text + "\" is neither");
  return false;
}

// A validation by its name: the print dialog's.
void validationByName(Reader& r, const toml::node& node, int16_t* out) {
  // The node has to be a string, as the optional is read without a test; the callers check
  // is_string first.
  std::string name = *node.value<std::string>();
  int number = printdialog::validationNamed(name);
  // 0 means that no validation has the name, and the caller's number is then left as it was.
  if (number == 0) {
    std::string known;
    for (const printdialog::Validation& v : printdialog::kValidations)
      known += (known.empty() ? "" : ", ") + std::string(v.name);
    error(r, node, "unknown validation \"" + name + "\" (named: " + known + "; others by number)");
    return;
  }
  *out = int16_t(number);
}

// A word's index is the number stored in charClass, so the order of the list is part of the record
// format: "path" gives 2. A word not listed gives -1.
int charClassWord(std::string_view word) {
  static const std::string_view kWords[] = {"any", "file", "path", "digits", "file-too"};
  for (int i = 0; i < 5; ++i)
    if (word == kWords[i]) return i;
  return -1;
}

void readControl(Reader& r, const toml::node& node, int originX, int originY, int depth, int16_t radioVariable,
                 std::vector<MenuTreeItem>* out) {
  const toml::table* t = node.as_table();
  if (t == nullptr) {
    error(r, node, "each control is a table with a \"type\"");
    return;
  }
  // Errors in nested controls raise the same count, so a bad child also keeps its parent out of
  // the tree.
  size_t before = r.errors->size();
  checkFields(r, *t, kControlFields, "a dialog control");
  MenuTreeItem item;
  item.kind = MenuItemKind::kControl;
  const ControlTypeWord* type = nullptr;
  if (const toml::node* typeNode = t->get("type")) {
    std::string word;
    if (stringOf(r, *typeNode, "\"type\"", &word)) {
      type = controlTypeByWord(word);
      if (type == nullptr) error(r, *typeNode, "unknown control type \"" + word + "\" (known: " + controlTypeWords() + ")");
    }
  } else {
    error(r, node, "a control needs a \"type\"");
  }
  // The checks that follow depend on the type. The error for a missing or unknown one is already
  // recorded.
  if (type == nullptr) return;
  item.recordType = type->type;
  // A routine fixed by the type goes in first, because the check of a named variable reads
  // item.callback. Such a type takes no "validation" further down.
  if (type->routine >= 0) item.callback = type->routine;
  if (const toml::node* name = t->get("name"); name && stringOf(r, *name, "\"name\"", &item.name)) {
    // "&Print" passes; "Print&" has no letter after the mark and "&Print &all" has two marks, so
    // both are refused.
    size_t mark = item.name.find('&');
    if (item.name.size() > 80 ||
        (mark != std::string::npos && (mark + 1 == item.name.size() || item.name.find('&', mark + 1) != std::string::npos)))
      error(r, *name, "a control's name has at most 80 characters, and one \"&\" before the letter it marks");
  }
  const toml::node* help = t->get("help");
  const toml::node* cell = t->get("cell");
  if (help && cell) error(r, *cell, "a control has a \"help\" or a \"cell\", not both (they share the second text)");
  if (help) stringOf(r, *help, "\"help\"", &item.help);
  if (cell && stringOf(r, *cell, "\"cell\"", &item.help)) checkCellName(r, *cell, item.help);

  placeField(r, *t, "x", originX, &item.x);
  placeField(r, *t, "y", originY, &item.y);
  long v = 0;
  if (integerField(r, *t, "width", 0, 255, &v)) item.width = uint8_t(v);
  if (integerField(r, *t, "height", 0, 255, &v)) item.height = uint8_t(v);
  // "bit" and "value" are other names for the width byte. Types 14 and 15 take "bit", from 1 to
  // 16; the other types take "value", from 0 to 255.
  const char* widthAlias = type->type == 14 || type->type == 15 ? "bit" : "value";
  if (t->get(widthAlias)) {
    if (t->get("width")) error(r, *t->get(widthAlias), std::string("\"") + widthAlias + "\" is the control's width field; give one of them");
    if (integerField(r, *t, widthAlias, widthAlias[0] == 'b' ? 1 : 0, widthAlias[0] == 'b' ? 16 : 255, &v))
      item.width = uint8_t(v);
  }
  if (integerField(r, *t, "class", 0, 4, &v)) item.showClass = uint8_t(v);

  const toml::node* variable = t->get("variable");
  if (variable && variable->is_string()) {
    // An engine variable by its name: the print dialog's.
    std::string name = *variable->value<std::string>();
    const printdialog::Variable* named = printdialog::variableNamed(name);
    if (named == nullptr)
      error(r, *variable, "unknown dialog variable \"" + name + "\" (the print dialog's are named print-..., see " +
                              "the source format's print dialog)");
    else if (!printfields::controlFitsVariable(item.recordType, item.callback, named->kind))
      error(r, *variable, "\"" + name + "\" is edited by " + std::string(printfields::controlsOfKind(named->kind)));
    else
      item.value = int16_t(named->index);
  } else if (integerField(r, *t, "variable", 0, kDialogVariablesMost, &v)) {
    item.value = int16_t(v);
  } else if (controlHasVariable(item.recordType)) {
    // Radio buttons that follow one another share their group's variable.
    if ((item.recordType == 12 || item.recordType == 13) && radioVariable >= 0) {
      item.value = radioVariable;
    } else if (item.recordType == 22 && r.lastRadioVariable >= 0) {
      item.value = int16_t(r.lastRadioVariable);   // the text of the last radio group's choice
    } else if (r.nextDialogVariable > kDialogVariablesMost) {
      error(r, node, "the application's dialog variables (256 to 511) are used up");
    } else {
      item.value = int16_t(r.nextDialogVariable++);
    }
  }
  if (const toml::node* chars = t->get("chars")) {
    if (chars->is_string()) {
      int c = charClassWord(*chars->value<std::string>());
      if (c < 0) error(r, *chars, "\"chars\" is any, file, path, digits, file-too or a number");
      else item.charClass = int16_t(c);
    } else if (integerOf(r, *chars, "\"chars\"", 0, 32767, &v)) {
      item.charClass = int16_t(v);
    }
  }
  bool secret = false;
  // Has to come after "chars", which sets the whole word and would wipe out the bit.
  if (boolField(r, *t, "secret", &secret) && secret) item.charClass = int16_t(item.charClass | kSecretFieldBit);
  if (const toml::node* validation = t->get("validation")) {
    if (type->routine >= 0)
      error(r, *validation, std::string("a \"") + type->word + "\" control has the routine of its type");
    else if (validation->is_string())
      validationByName(r, *validation, &item.callback);
    else if (integerOf(r, *validation, "\"validation\"", 0, type->type == 19 ? 32767 : kValidationsMost, &v))
      item.callback = int16_t(v);
  }
  if (item.recordType == 4) {
    // A nested dialog: its box counts from the outer dialog's corner, its
    // controls from its own.
    if (item.width < kDialogWidthLeast || item.height < kDialogHeightLeast)
      error(r, node, "a dialog is at least " + std::to_string(kDialogWidthLeast) + " columns wide and " +
                         std::to_string(kDialogHeightLeast) + " rows high");
    // A nested dialog with x = 5 in a dialog at column 10 stands at 15, and a control with x = 2
    // inside it at 17.
    originX = item.x;
    originY = item.y;
  }
  if (const toml::node* controls = t->get("controls")) {
    if (depth >= kMaxMenuDepth) error(r, *controls, "controls nest at most " + std::to_string(kMaxMenuDepth) + " levels deep");
    else readControls(r, *controls, originX, originY, depth + 1, &item.items);
  }
  // Remembered for a later control of type 22, whether the variable was given, shared or newly
  // taken.
  if (item.recordType == 12 || item.recordType == 13) r.lastRadioVariable = item.value;
  if (r.errors->size() == before) out->push_back(std::move(item));
}

void readControls(Reader& r, const toml::node& node, int originX, int originY, int depth,
                  std::vector<MenuTreeItem>* out) {
  const toml::array* list = node.as_array();
  if (list == nullptr) {
    error(r, node, "the controls are an array of tables ([[menu.controls]] or controls = [{ ... }])");
    return;
  }
  for (const toml::node& n : *list) {
    // Looks only at the control last added to this list, so any other control in between, or the
    // start of a nested list, begins a new radio group.
    int16_t radio = -1;
    if (!out->empty() && (out->back().recordType == 12 || out->back().recordType == 13)) radio = out->back().value;
    readControl(r, n, originX, originY, depth, radio, out);
  }
}

}  // namespace

// The table must have "controls", and the item's position and size must be filled in already, as
// they are checked here and give the corner for the controls.
void readDialogItem(Reader& r, const toml::table& t, MenuTreeItem* item) {
  item->kind = MenuItemKind::kDialog;
  const toml::node& controls = *t.get("controls");
  // The far edges count too: x = 60 with a width of 24 reaches 84 and is refused. The controls are
  // read even so, to report their errors in the same run.
  if (item->width < kDialogWidthLeast || item->width > kScreenColumns || item->height < kDialogHeightLeast ||
      item->height > kScreenRowsMost || item->x + item->width > kScreenColumns ||
      item->y + item->height > kScreenRowsMost)
    error(r, controls, "a dialog's box (x, y, width, height) is " + std::to_string(kDialogWidthLeast) +
                           " to 80 columns wide, " + std::to_string(kDialogHeightLeast) +
                           " to 50 rows high and lies on the screen");
  long v = 0;
  if (const toml::node* validation = t.get("validation"); validation && validation->is_string())
    validationByName(r, *validation, &item->callback);
  else if (integerField(r, t, "validation", 0, kValidationsMost, &v))
    item->callback = int16_t(v);
  // A dialog's levels count on their own: its controls start at one.
  readControls(r, controls, item->x, item->y, 1, &item->items);
}

}  // namespace sourceread
