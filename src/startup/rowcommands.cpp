// Inserting and deleting rows from the menu.
#include "startup/rowcommands.h"

#include "data/rows.h"
#include "formula/recalc.h"
#include "macro/keycodes.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "startup/commands.h"
#include "startup/messages.h"

namespace {

// Asks for the rows and edits them; a refusal says why and changes nothing.
int editRows(int prompt, RowEdit (*edit)(int a, int b)) {
  CellRange range{};
  if (!promptRange(prompt, &range)) return kResultStay;
  // The rows go to the edit as the prompt gave them, unsorted. Only kDone recalculates; the other
  // results just tell the user.
  switch (edit(range.firstRow, range.lastRow)) {
    case RowEdit::kDone:
      requestFullRecalc();
      recalcAfterChange();
      break;
    case RowEdit::kFixedRows: showComposedMessageNumbered(kMsgFixedRows, {}, fixedRows()); break;
    case RowEdit::kNoRoom: showMessage(kMsgNoRoomForRows); break;
    case RowEdit::kRefused: errorBeep(); break;
  }
  // Runs after a refusal too, so every answered prompt closes the menu with a fresh screen; only a
  // cancelled prompt returns early.
  keepPointerInView(windows.current);
  repaintAll();
  updateCellLine();
  return kResultClose;
}

constexpr BuiltInCommandEntry kRowCommands[] = {
    {3088, insertRowsCommand},
    {3089, deleteRowsCommand},
};

}  // namespace

// The two commands differ only in prompt and edit function, so a change to editRows reaches both.
int insertRowsCommand(int) { return editRows(kMsgInsertRowsPrompt, insertRows); }
int deleteRowsCommand(int) { return editRows(kMsgDeleteRowsPrompt, deleteRows); }

bool registerRowCommands() { return registerBuiltInCommands(kRowCommands); }
