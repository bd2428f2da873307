// The edit line and cell entry: the one line editor through which every
// typed text passes (new entries, F2 edits, prompt answers, passwords,
// typed ranges), input templates, and what an accepted cell entry stores.
//
// Owns the edit buffer while an edit lasts (nothing survives it but the
// overwrite flag's reset), and the template table's range. Reads keys
// through the engine's key fetch (macro/nextkey.h); turns typed text into
// values through evaluate-text (formula/evaluator.h); writes cells through
// the cell store's entry core (store/cellentry.h); draws on the control
// panel's second line or in the cell; asks recalculation to follow.
#pragma once

#include <string>
#include <string_view>

#include "store/model.h"

constexpr int kMaxEditLength = 240;

enum class EditKind : uint8_t {
  kEntry,    // a new cell entry begun by a typed character
  kEdit,     // F2 on a cell
  kAnswer,   // prompts and the label and number commands
  kSecret,   // passwords: shown as one "X" per character
};

struct EditResult {
  bool accepted = false;     // false: cancelled (or the key script ended)
  std::string text;          // the accepted text
  int endKey = 0;            // the key that ended the edit: Enter or a direction key
  EditKind kind = EditKind::kEntry;   // the kind at the end (F2 switches entry and edit)
};

// The editor. `initialText` is laid into `templ` when one is given.
EditResult editLine(EditKind kind, std::string_view initialText, std::string_view templ = {});

// READY mode: a printable key begins an entry into the current cell; F2
// edits the current cell. Both store what is accepted, recalculate and,
// when a direction key ended the entry, move the pointer by it.
void startEntry(int firstKey);
void editCell();

// A prompt on the second panel line followed by the edit line: the
// message `promptNumber` of the application's table, or `prompt` itself.
// False when cancelled.
bool askText(int promptNumber, EditKind kind, std::string* text);
bool askTextWithPrompt(std::string_view prompt, EditKind kind, std::string* text,
                       int firstKey = 0);

// The template table (set by its macro command): first cell 0 when none.
struct TemplateTable {
  CellRange range{};
  bool set = false;
};
extern TemplateTable templateTable;
