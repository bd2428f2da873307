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
// The file (numbers little-endian, positions counted from 1):
//
//   header   16-bit screen count, 32-bit position of the index
//   index    count 32-bit positions, the last screen's first; the entry
//            of screen n is at index + (count - n) * 4
//   screen   lines up to the next screen's start: 16-bit length L, then
//            L bytes: the text, a NUL, the link as decimal digits
//            (empty or 0: no link); at most 18 lines are kept
//
// A screen whose entry equals the next one's is empty; entries out of
// order (a damaged index) give empty screens, never a read outside the
// file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/model.h"

constexpr int kHelpScreenLines = 18;
constexpr int kHelpBoxColumn = 5;      // columns 5 to 70
constexpr int kHelpBoxWidth = 66;
constexpr int kHelpTextWidth = 64;

struct HelpLine {
  std::string text;
  int link = 0;   // the screen it leads to, 0 none
};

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

// Reads the header of a help file's bytes: false when it is too short or
// its index does not lie inside it.
bool readHelpHeader(const std::vector<uint8_t>& bytes, int* count, uint32_t* indexAt);
// The lines of screen `screen` (1..count) of the bytes; false, with no
// lines, for a screen outside 1..count or an empty (or damaged) one.
bool readHelpScreen(const std::vector<uint8_t>& bytes, int count, uint32_t indexAt, int screen,
                    std::vector<HelpLine>* lines);

// The bytes of a help file holding `screens` (screen 1 first): the
// header, the screens in order, the index after them.
std::vector<uint8_t> writeHelpFile(const std::vector<std::vector<HelpLine>>& screens);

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

// Installs showHelp and currentHelpScreen as the key fetch's F1 and
// Ctrl-F1 hooks.
void installHelpHooks();
