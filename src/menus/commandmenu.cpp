// The command menu.
#include "menus/commandmenu.h"

#include "macro/interp.h"
#include "macro/keycodes.h"
#include "menus/engine.h"
#include "menus/menurows.h"
#include "menus/resource.h"

void runApplicationMenu() {
  int32_t first = topMenuFirstItem(menuResource);
  // {SLASHOFF} refuses the key the user types, not {MENU} in macro text.
  if (first == kNoRecord || (menuSettings.slashOff && macro.typed)) {
    errorBeep();
    return;
  }
  int32_t chosen = runMenuOrDialog(first);
  if (chosen < 0) return;
  const MenuItem& item = menuResource.items[static_cast<size_t>(chosen)];
  // The action cell: column in `value`, row in `charClass`; an item whose
  // cell was deleted runs nothing.
  if (item.charClass == kNoMacroRow) {
    errorBeep();
    return;
  }
  startMacroAt(CellAddress{item.value, item.charClass});
}

int dialogSwitchCommand(int number) {
  switch (number) {
    case 3050: menuSettings.dialogBoxes = true; break;
    case 3051: menuSettings.dialogBoxes = false; break;
    case 3052: menuSettings.noHint = false; break;
    case 3053: menuSettings.noHint = true; break;
    default: break;
  }
  return kMenuResultBack;
}
