// Placeholder until the edit line lands.
#include "screen/entry.h"

#include "macro/keycodes.h"

TemplateTable templateTable;

EditResult editLine(EditKind kind, std::string_view initialText, std::string_view) {
  EditResult result;
  result.kind = kind;
  result.text = std::string(initialText);
  return result;
}

void startEntry(int) { errorBeep(); }
void editCell() { errorBeep(); }
bool askText(int, EditKind, std::string*) { return false; }
bool askTextWithPrompt(std::string_view, EditKind, std::string*, int) { return false; }
