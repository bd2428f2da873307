// The screen configuration of the third command group (3040 to 3087):
// which colour set is active, the colours of each colour-table entry,
// colour files, the number of screen lines, the mouse and its arrow panel.
//
// Owns the run's memory of these commands (`screenConfig`): the last of
// the colour-set commands, which names the stored set that later colour
// edits are copied into, and the entry edited last. Changes the active
// colour table (screen/colours.h), the colour sets and the screen-line
// setting of the settings block, the text mode (screen/layout.h), the
// mouse switches of the panel and the pointer, and writes and reads
// colour files (codec/colourfile.h) through the platform's files and
// saves. The choosers themselves are menus/colourchooser.h.
#pragma once

struct ScreenConfigState {
  int lastSetCommand = 0;   // 3040, 3041 or 3042 of this run; 0: none yet
  int lastEntry = -1;       // the colour entry edited last; -1: none yet
  // The mouse setting turned the mouse off; whether one was there before.
  bool mouseTurnedOff = false;
  bool mouseWasPresent = false;
};
extern ScreenConfigState screenConfig;

// Messages of these commands (texts from the application's table).
constexpr int kMsgChooseBackground = 11;
constexpr int kMsgChooseForeground = 12;
constexpr int kMsgNoSuchTextMode = 14;
constexpr int kMsgColourFileToLoad = 17;
constexpr int kMsgColourFileToSave = 20;
constexpr int kMsgMouseDelay = 390;

// The mouse delay's range; -1 turns the mouse off.
constexpr int kMouseOff = -1;
constexpr int kMouseDelayMax = 500;

// The colour entry that command `number` (3054..3085) edits; -1 outside.
int colourEntryOfCommand(int number);

// A display that shows no colours: a monochrome adapter or monitor.
bool monochromeDisplay();

// Back to the state above (a new run, tests).
void resetScreenConfig();

// Fills the group's screen-configuration slots (installBuiltInCommands).
bool registerScreenConfigCommands();
