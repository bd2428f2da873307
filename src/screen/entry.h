// The edit line and cell entry: the one line editor through which every
// typed text passes (new entries, F2 edits, prompt answers, passwords,
// typed ranges, the start-up's questions), input templates, and what an
// accepted cell entry stores.
//
// Owns the edit buffer while an edit lasts (nothing survives it but the
// overwrite flag's reset), the template table's range and the in-cell
// switch. Reads keys through the engine's key fetch (macro/nextkey.h);
// turns typed text into values through evaluate-text (formula/evaluator.h);
// writes cells through the cell store's entry core (store/cellentry.h);
// draws on the control panel's second line, in the cell or in a box the
// caller gives; asks recalculation to follow. The masks themselves are in
// screen/template.h.
#pragma once

#include <string>
#include <string_view>

#include "store/cellentry.h"
#include "store/model.h"

constexpr int kMaxEditLength = 240;

// Messages of the template table's validation.
constexpr int kMsgBadValidation = 331;      // the validation cannot be read or is no formula
constexpr int kMsgTableInFirstRow = 332;    // the table leaves no room for its input cell

enum class EditKind : uint8_t {
  kEntry,    // a new cell entry begun by a typed character
  kEdit,     // F2 on a cell
  kAnswer,   // prompts and the label and number commands
  kSecret,   // passwords: shown as one "X" per character
  kQuestion, // the start-up's questions: characters and Backspace; Enter
             // accepts, Esc gives the empty answer at once, every other key
             // beeps (no cursor keys, no break: they come before the main loop)
};

struct EditResult {
  bool accepted = false;     // false: cancelled (or the key script ended)
  std::string text;          // the accepted text
  int endKey = 0;            // the key that ended the edit: Enter or a direction key
  EditKind kind = EditKind::kEntry;   // the kind at the end (F2 switches entry and edit)
};

// The editor. `initialText` is laid into `templ` when one is given.
EditResult editLine(EditKind kind, std::string_view initialText, std::string_view templ = {});

// A rectangle of one line that a caller draws the edit line in (a dialog's
// edit box). Screen positions count from 0.
struct EditArea {
  int row = 0;
  int left = 0;
  int width = 0;
};

// Called with the text when the user accepts it (Enter or an accepting
// direction key). False keeps the user in the edit line with the text as
// it is; the check may change *kind (an entry that cannot be read goes on
// in edit kind).
using EditAcceptCheck = bool (*)(void* context, const std::string& text, int endKey, EditKind* kind);

struct EditRequest {
  EditKind kind = EditKind::kAnswer;
  std::string_view initialText;
  std::string_view templ;
  int firstKey = 0;                 // a key to act on before reading any (the one that began the entry)
  int maxLength = 0;                // the most characters the text takes; 0: kMaxEditLength
  std::string_view prompt;          // shown on the panel line before the text
  const EditArea* area = nullptr;   // a box of the caller's; nullptr: the panel line or the cell
  bool inCell = false;              // edit on `cell` in the current window when it is in view
  CellAddress cell{};
  EditAcceptCheck accept = nullptr;
  void* context = nullptr;
};
EditResult editLineWith(const EditRequest& request);

// READY mode: a printable key begins an entry into the current cell; F2
// edits the current cell. Both store what is accepted, recalculate and,
// when a direction key ended the entry, move the pointer by it.
void startEntry(int firstKey);
void editCell();

// A value put into a cell as an accepted keyboard entry puts it, for the
// commands that write ranges (fill, distribution, imports): protection and
// the edit locks apply, the cell is noted for recalculation. False (with
// an error beep) when the cell refused the value.
bool enterCellValue(int column, int row, const EntryValue& value);

// A prompt on the second panel line followed by the edit line: the
// message `promptNumber` of the application's table, or `prompt` itself.
// False when cancelled. `initial` is offered as the answer to start from.
bool askText(int promptNumber, EditKind kind, std::string* text);
bool askTextWithPrompt(std::string_view prompt, EditKind kind, std::string* text,
                       int firstKey = 0, std::string_view initial = {});

// The template table (set by its macro command): first cell 0 when none.
struct TemplateTable {
  CellRange range{};
  bool set = false;
};
extern TemplateTable templateTable;

// The row of the template table whose range is the smallest that contains
// the cell (the first on a tie): its sheet row and its mask (column 3,
// empty when that cell holds no label).
struct TemplateRowHit {
  int row = 0;
  std::string mask;
};
bool findTemplateRow(int column, int row, TemplateRowHit* hit);
// A cell table (template or help table): the sheet row of the row whose
// range (column 2, a label naming a cell, range or range name) is the
// smallest that contains the cell, the first on a tie; 0 when none.
int cellTableRow(const CellRange& table, int column, int row);
// The same search over the labels of sheet column `rangesColumn` in the
// table's rows (the drill-down table keeps its ranges in its first column).
int smallestRangeRowIn(const CellRange& table, int rangesColumn, int column, int row);

// Switches of cell entry set by macro commands.
struct EditSettings {
  bool inCell = false;   // {INCELLON}: entries are edited on the cell itself
};
extern EditSettings editSettings;

// Shows help screen `number` after a refused validation (column 1 of the
// template-table row). Until help screens exist nothing is shown.
void setTemplateHelpHook(void (*showHelpScreen)(int number));

// No template table, in-cell editing off (a new application, tests).
void resetEntryState();
