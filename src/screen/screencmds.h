// Macro commands of the screen, the panel and the keyboard: the redraw
// switches of the worksheet area and the panel, the mode indicator, the
// bottom lines, panel titles and window headings, the frame, the cell
// pointer, Esc, the function-key slots, colours, {DISPLAY}, {CLS},
// {REDISPLAY}, titles, the help and template tables, box and edit-box
// geometry, in-cell editing, the pauses and the resource-file switch.
//
// Owns their handlers, their registration table and `screenCommandSettings`
// (the settings no other module of this layer keeps: help context, help
// table, box geometry, edit box, the resource file). Writes the display
// switches of the painter, the panel's texts, the windows' headings and
// titles, the colour table, the template table, the entry switches, the
// function-key slots and pause flags of the interpreter, and draws the
// boxes of {DISPLAY} and the cleared screen of {CLS} itself.
#pragma once

#include "store/model.h"

constexpr int kDefaultBoxTop = 3;
constexpr int kDefaultBoxHeight = 18;
constexpr int kDefaultEditBoxWidth = 60;
constexpr int kDefaultEditBoxRow = 10;

struct BoxGeometry {
  int top = kDefaultBoxTop;
  int height = kDefaultBoxHeight;
};

struct ScreenCommandSettings {
  int helpContext = 0;               // {CONTEXT}: 0 none
  CellRange helpTable{};             // {HELPTABLE}
  bool helpTableSet = false;
  BoxGeometry helpBox, nameBox;      // {HELPBOX}, {NAMEBOX}
  int editBoxWidth = kDefaultEditBoxWidth;   // {EDITBOX}: the box spans row..row+3
  int editBoxRow = kDefaultEditBoxRow;
  bool resourceFileKept = false;     // {SAVEOVRON}
};
extern ScreenCommandSettings screenCommandSettings;

// The help context F1 gives for a cell: {CONTEXT}'s when one is set,
// else the number in column 1 of the help table's row for the cell; 0
// when neither gives one.
int helpContextOfCell(int column, int row);

// Back to the start: no context, tables, default boxes (new application).
void resetScreenCommandSettings();

// Puts the family into its slots of the command table. False when an
// entry was refused.
bool registerScreenCommands();
