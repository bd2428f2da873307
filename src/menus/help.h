// Help screens: the application's help file of numbered screens, the
// screen that belongs to where the user is, and the help box with its
// keys (links to follow, PgUp and PgDn through the screens, Esc).
//
// Owns `helpFile` (the file's bytes, read when an application is loaded,
// and the screen count) and `helpContext` (the fixed help number and the
// help table the help commands set). Reads keys through the key fetch
// (macro/nextkey.h), draws in a box of the window stack (menus/boxes.h)
// and asks the menu engine for its highlighted item.
//
// The file's format is codec/helpfile.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/helpfile.h"
#include "store/model.h"

constexpr int kHelpBoxColumn = 5;      // columns 5 to 70
constexpr int kHelpBoxWidth = 66;
constexpr int kHelpTextWidth = 64;

struct HelpFile {
  bool open = false;
  std::string path;
  std::vector<uint8_t> bytes;
  int count = 0;            // screens
  uint32_t indexAt = 0;     // position of the index (from 1)
  std::vector<HelpLine> first;   // screen 1, read when the file opens
};
extern HelpFile helpFile;

// Where help's box goes; set by the help-box command.
struct HelpBoxSettings {
  int top = 3;     // first row of the text, never less than 3
  int lines = 18;  // rows of text shown
};
extern HelpBoxSettings helpBox;

// The help commands' context: a fixed screen number (0: none) and the
// help table (column 1 a screen number, column 2 a range as a label).
struct HelpContext {
  int fixedNumber = 0;
  bool tableSet = false;
  CellRange table{};
};
extern HelpContext helpContext;

// When an application is loaded: closes the help file that is open and
// opens the one named `name` (as it stands, then in the directories of
// PATH); "" and "CUSTOMIZ.HLP" mean none. Message 7 when it cannot be
// found or read; false then.
bool openHelpFile(std::string_view name);
void closeHelpFile();

// The screen for the cell: the fixed number, else the help table's
// smallest range that contains the cell; 0 when there is none.
int contextHelp(int column, int row);
// F1's screen: the highlighted menu item while a menu is shown, else the
// cell pointer's context, else 1.
int currentHelpScreen();

// The help box and its key loop. Without a help file, or while help is
// already shown, it beeps; a screen that cannot be shown beeps too.
void showHelp(int screen);
bool helpShown();

// The halt box of {FATAL} and {NONFATAL}: the text on the message line
// until Enter, Esc or a break; with a context other than 0, F1 shows its
// help screen while the box waits.
void helpHaltBox(const std::string& text, int context);

// Installs showHelp and currentHelpScreen as the key fetch's F1 and
// Ctrl-F1 hooks, and helpHaltBox as the halt box.
void installHelpHooks();
