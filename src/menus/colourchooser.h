// The colour choosers of the colour-entry commands: a small box at the
// right of the worksheet area that lists the eight background colours or
// the sixteen foreground colours, each with a sample, and lets the user
// pick one by number, arrow keys or mouse.
//
// Owns the chooser's key rules (`ChooserState` and `chooserKey`, a model
// the tests drive without a screen) and its drawing. The box goes on the
// window stack (menus/boxes.h) and comes off again before the chooser
// returns; the message above it is drawn on the control panel's second
// line, which the caller repaints afterwards. Keys come from the engine's
// key fetch, so a macro or a key script can choose.
//
// The box, for the foreground chooser on background 1 (blue):
//
//   column screenCols-14        screenCols-3
//          ┌──────────┐   first row of the worksheet area
//          │ 0 XXXXXX │   "X" in colour 0 on blue
//          │ 1 XXXXXX │   the highlighted line: number and blanks in
//          │ ...      │   the highlight colour, the sample keeps its own
//          │15 XXXXXX │
//          └──────────┘
#pragma once

#include <cstdint>

// How many items each chooser has.
constexpr int kBackgroundChoices = 8;
constexpr int kForegroundChoices = 16;

// The keys of a chooser of `count` items; `highlighted` runs from 1 to
// `count` (item i stands for colour i - 1).
struct ChooserState {
  int count = kForegroundChoices;
  int highlighted = 1;
  bool afterOne = false;   // the key before was a "1" that took no second digit
};

struct ChooserStep {
  bool chosen = false;      // Enter, or a click on the highlighted item
  bool cancelled = false;   // Esc, a break, the end of the keys
  bool beep = false;        // the key was refused (or a number went past the last)
};

// One key. `clickedItem` is the item under a mouse press (0: outside every
// item) and counts only for the mouse key code. Enter chooses; Esc and the
// breaks cancel; a digit d selects item d + 1, and a digit right after a
// "1" selects item d + 11 (the "1" then "5" of colour 15), an item past
// the last selecting the last with a beep; Up and Down move by one and
// wrap; Home and PgUp go to the first item, End and PgDn to the last; a
// click selects an item, a click on the highlighted one chooses it. Every
// other key beeps.
ChooserStep chooserKey(ChooserState& state, int key, int clickedItem = 0);

// The two choosers. Each starts on `start` (a colour number), shows message
// `message` and gives the colour chosen, or `start` when cancelled.
// `colourDisplay` false draws the last background sample in 0x78 instead of
// 0x7F (white on white shows nothing on a monochrome screen).
int chooseBackground(int start, int message, bool colourDisplay);
int chooseForeground(int start, int background, int message);

// The box's place: its left column and top row (from 0) and its width.
struct ChooserBox {
  int x = 0, y = 0, width = 12;
};
ChooserBox chooserBoxPlace();
