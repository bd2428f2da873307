// The menu engine: one level after another of the menu and dialog
// resource shown as a ring menu on the control panel, a menu bar with
// pull-down boxes, or pop-up boxes, driven by keys from the single key
// fetch (so a macro drives a menu as the user would).
//
// Owns `menuSettings` (style, width, menu set, bar navigation) and
// `menuHooks`. Reads and marks the records of `menuResource` (where each
// item was drawn), draws on the control panel's rows 2 and 3, the first
// screen row and boxes of the window stack, sets the mode word. Built-in
// commands are run through `menuHooks.runCommand`, which start-up fills;
// a dialog record (type 4) in a menu opens its dialog (menus/dialog.h)
// while the dialog-box switch is on, and beeps while it is off. After a
// command handler, with that switch on, every open level is drawn again.
// The mouse:
// the right button is Esc, the left button held highlights the item under
// it, released there activates it, pressed outside every item closes the
// menu. Classes are edited in place: Ctrl-F2 (customisation mode) cycles
// the highlighted item's class, and while the menu set is not 1 Del hides
// it (class 3) and PgDn shows the next hidden one (class 0), both going
// back one level.
//
// What a level looks like:
//
//   ring      panel row 2:  Clear Quit              (highlight on one item)
//             panel row 3:  Empty the three input cells
//   bar       screen row 0: File Edit Quit
//   box       ┌──────────┐  a dropped level under its bar item, a
//             │ Retrieve │  pop-up at the boxed record's x and y, a
//             │ Save     │  cascade beside its parent box; the
//             └──────────┘  description in a box of its own beside it
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "menus/resource.h"

constexpr int kMaxMenuLevels = 12;

// What a command handler asks of the menu.
enum MenuCommandResult : int {
  kMenuResultClose = 0,
  kMenuResultBack = 1,
  kMenuResultStay = 2,
  kMenuResultBackTwo = 3,
  kMenuResultAbandon = 5,
};

struct MenuSettings {
  bool pullDown = false;     // menu bar and pull-down boxes; else ring menus
  int width = 80;            // 80 for ring menus, 72 for pull-down menus
  int menuSet = 1;           // which visibility classes show
  bool barNavigation = true; // Left and Right on a dropped level move along the bar
  bool customising = false;  // the menu customisation mode: Ctrl-F2 cycles classes
  // {POPUPMENU column,row}: macro menus are built boxed at this place.
  bool popUp = false;
  int popUpColumn = 0, popUpRow = 0;
  // The dialog switches: type-4 records below the top level open as
  // dialog boxes; an opened dialog shows no hint line.
  bool dialogBoxes = false, noHint = false;
  bool slashOff = false;     // {SLASHOFF}: the typed menu key beeps
};
extern MenuSettings menuSettings;

struct MenuHooks {
  // Runs built-in command `number`; gives one of MenuCommandResult (any
  // other value stays).
  int (*runCommand)(int number);
  // The key script is used up while the menu is on screen. In a run the
  // key fetch has ended the engine already (its keys-ran-out hook), so the
  // last screen shows the menu; a test may look at the screen here. When
  // it returns, the menu closes as after a break.
  void (*keysUsedUp)();
  // A dialog box cannot be opened (the window stack is full or its pool
  // has no room): the engine says so and ends.
  void (*boxRefused)();
};
extern MenuHooks menuHooks;

// Runs the menu whose top level is the sibling list that starts at
// `first` (boxed when the record that holds the list, its parent, has a
// `height`; a level below is boxed when the item that opens it has one). Gives the chosen macro item (type 2), or -1 when the menu
// closed without one (Esc from the top, a break, a command that closed
// it). Every box it opened is closed again and the mode word restored.
int runMenuOrDialog(int32_t first);

// Where a menu was left when a macro item was chosen: the place of the
// highlighted item among the shown items of each open level, the top
// level first.
struct MenuPath {
  int depth = 0;
  uint8_t place[kMaxMenuLevels] = {};
};
// The same, opened at `start` (its levels as far as they still exist;
// null: the top level's first item), and giving in `left` (when not null)
// the path at which a macro item was chosen.
int runMenuOrDialogAt(int32_t first, const MenuPath* start, MenuPath* left);

// Runs the top-level record named `name` ("FER", "RO", "VQ"): a menu of
// command items is shown and the chosen item's command number given back
// without running it (0 for Esc, a break or a macro item); a dialog
// (the record holds a type-4 record alone) is run and the value of the
// button that ended it given back (2 OK, 1 CANCEL). With `column` not
// negative the menu pops up boxed at that column and `row`. -1 when the
// resource has no such record.
int askNamedResource(std::string_view name, int column = -1, int row = 0);

// Whether a menu is on screen (a run of the engine has not ended).
bool menuOnScreen();
// The number of the highlighted item of the innermost menu on screen, or
// of the nearest menu above it when the item has none (the help context
// while a menu is shown); 0 when none.
int menuHelpItem();

// Whether an item shows under the current menu set: `driven` when a macro
// drives the menu rather than the user.
bool menuItemVisible(int showClass, int menuSet, bool driven);

// The accelerator of an item's text: the character after "&", else the
// first character; upper case; 0 for an empty text.
int menuAccelerator(std::string_view text);
// The text as shown: without the "&" marker.
std::string menuItemLabel(std::string_view text);
// A name made into an item text the way macro menus make it: at most 24
// characters with the marker, "&" before the first character whose code
// is 33..96; a name without one gets no marker (its first character
// serves).
std::string markAccelerator(std::string_view name);

// The descriptions of boxed levels: the text split into lines at every
// double blank.
std::vector<std::string> descriptionLines(std::string_view text);

// Forgets the settings (a new application, tests).
void resetMenuSettings();
