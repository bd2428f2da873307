// The screen-configuration commands 3040 to 3087 and their table.
#include "startup/screenconfig.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "codec/colourfile.h"
#include "macro/keycodes.h"
#include "menus/colourchooser.h"
#include "menus/fileselect.h"
#include "platform/files.h"
#include "platform/mouse.h"
#include "platform/save.h"
#include "screen/colours.h"
#include "screen/entry.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "startup/commands.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "store/settings.h"

ScreenConfigState screenConfig;

namespace {

constexpr int kAlternativeSetCommand = 3040;
constexpr int kNormalSetCommand = 3041;
constexpr int kMonoSetCommand = 3042;
constexpr int kFirstEntryCommand = 3054;
constexpr int kLastEntryCommand = 3085;
constexpr const char* kColourFileExtension = "VID";

// The colour entry each of 3054..3085 edits, in command order.
constexpr int kEntryOfCommand[kLastEntryCommand - kFirstEntryCommand + 1] = {
    0,  1,  2,  3,  14, 15, 16, 12,   // 3054..3061
    10, 23, 4,  13, 6,  22, 5,  18,   // 3062..3069
    7,  8,  17, 9,  11, 19, 20, 21,   // 3070..3077
    24, 25, 26, 27, 28, 29, 30, 31,   // 3078..3085
};

// The entry commands after which the menu stays where it is.
bool staysAfterEdit(int number) {
  switch (number) {
    case 3058: case 3059: case 3060: case 3062: case 3069: case 3072: case 3073: case 3074: return true;
    default: return false;
  }
}

ColourSet setOfCommand(int number) {
  if (number == kAlternativeSetCommand) return ColourSet::kAlternative;
  if (number == kNormalSetCommand) return ColourSet::kNormal;
  return ColourSet::kMono;
}

// The whole screen again in the colours of the active table.
void redrawScreen() {
  repaintAll();
  updateCellLine();
  repaintPanel();
  repaintBottomLine();
}

// The display settings that follow from the colour set: the run's record
// of which set the active table came from, and the table itself.
void useColourSet(ColourSet set) {
  activateColourSet(appSettings, set);
  run.colourSet = set;
  redrawScreen();
}

// An edited active table goes into the stored set that the last colour-set
// command of the run named (none: it stays in the active table only).
void keepColourEdit() {
  if (screenConfig.lastSetCommand != 0)
    setColourSet(appSettings, setOfCommand(screenConfig.lastSetCommand), colourTable.entry);
  redrawScreen();
}

// 3040..3042.
int colourSetCommand(int number) {
  if (monochromeDisplay() != (number == kMonoSetCommand)) {
    errorBeep();
    return kResultStay;
  }
  if (number == kAlternativeSetCommand) setAlternativeColourOn(appSettings, true);
  if (number == kNormalSetCommand) setAlternativeColourOn(appSettings, false);
  screenConfig.lastSetCommand = number;
  useColourSet(setOfCommand(number));
  return kResultStay;
}

bool activeTableIs(ColourSet set) {
  std::vector<uint8_t> stored = colourSet(appSettings, set);
  for (int i = 0; i < kColourEntries; ++i)
    if (i >= int(stored.size()) || stored[size_t(i)] != colourTable.entry[i]) return false;
  return true;
}

// 3043: a file that cannot be read or holds no whole colour file changes
// nothing.
int loadColourFile(int) {
  std::string path;
  if (!selectFile(kColourFileExtension, "", panelMessageText(kMsgColourFileToLoad), &path) || path.empty())
    return kResultStay;
  std::vector<uint8_t> bytes;
  std::string why;
  if (!readInputFile(path, &bytes, &why)) {
    showMessageWithName(kMsgCantOpenFile, path);
    return kResultBack;
  }
  ColourFileImage image{};
  if (!decodeColourFile(bytes.data(), bytes.size(), &image)) {
    showMessageWithName(kMsgSeekError, path);
    return kResultBack;
  }
  bool wasNormal = activeTableIs(ColourSet::kNormal);
  storeColourFileImage(appSettings, image);
  if (monochromeDisplay()) useColourSet(ColourSet::kMono);
  else useColourSet(wasNormal ? ColourSet::kNormal : ColourSet::kAlternative);
  return kResultBack;
}

// 3044: the stored sets, written whole or not at all.
int saveColourFile(int) {
  std::string path;
  if (!selectFile(kColourFileExtension, "", panelMessageText(kMsgColourFileToSave), &path) || path.empty())
    return kResultStay;
  std::vector<uint8_t> bytes = encodeColourFile(colourFileImageOf(appSettings));
  SaveResult result = saveFileWhole(path, bytes.data(), bytes.size());
  if (!saved(result)) showMessageWithName(kMsgSeekError, saveFailureText(result));
  return kResultBack;
}

// A whole number from -1 to 500 with nothing after it.
bool mouseDelayAnswer(const std::string& answer, int* value) {
  const char* begin = answer.c_str();
  while (*begin == ' ') ++begin;
  char* end = nullptr;
  long n = std::strtol(begin, &end, 10);
  if (end == begin) return false;
  while (*end == ' ') ++end;
  if (*end != '\0' || n < kMouseOff || n > kMouseDelayMax) return false;
  *value = int(n);
  return true;
}

// 3045: an answer outside the range beeps and is asked for again; Esc
// changes nothing.
int mouseSetting(int) {
  int current = screenConfig.mouseTurnedOff ? kMouseOff : pointerState.mouseDelayTicks;
  int value = 0;
  for (;;) {
    std::string answer;
    if (!askTextWithPrompt(panelMessageText(kMsgMouseDelay), EditKind::kAnswer, &answer, 0, std::to_string(current)))
      return kResultStay;
    if (mouseDelayAnswer(answer, &value)) break;
    errorBeep();
  }
  clearMouseEvents();   // the driver's reset: nothing held, nothing queued
  if (value == kMouseOff) {
    if (!screenConfig.mouseTurnedOff) screenConfig.mouseWasPresent = mousePresent();
    screenConfig.mouseTurnedOff = true;
    setMousePresent(false);
  } else {
    if (screenConfig.mouseTurnedOff) setMousePresent(screenConfig.mouseWasPresent);
    screenConfig.mouseTurnedOff = false;
    pointerState.mouseDelayTicks = value;
  }
  panelState.mousePresent = mousePresent();
  redrawScreen();
  return kResultStay;
}

// 3046.
int arrowPanel(int) {
  panelState.mouseButtons = !panelState.mouseButtons;
  panelState.mousePresent = mousePresent();
  redrawScreen();
  return kResultBack;
}

// 3047..3049: 25, 43 or 50 lines, as far as the display class allows.
int screenLines(int number) {
  static constexpr int kRows[] = {25, 43, 50};
  int rows = kRows[number - 3047];
  if (!setTextRows(rows)) {
    errorBeep();
    showMessage(kMsgNoSuchTextMode);
    return kResultStay;
  }
  setScreenLineSetting(appSettings, rows - 1);
  redrawScreen();
  return kResultBack;
}

// 3054..3085: the background, then the foreground; Esc in either keeps
// what the entry had, but the blink bit goes.
int editColourEntry(int number) {
  int entry = colourEntryOfCommand(number);
  uint8_t was = colourAttribute(entry);
  int background = chooseBackground((was >> 4) & 0x07, kMsgChooseBackground, !monochromeDisplay());
  int foreground = chooseForeground(was & 0x0F, background, kMsgChooseForeground);
  setColourEntry(entry, uint8_t(background * 16 + foreground));
  screenConfig.lastEntry = entry;
  keepColourEdit();
  return staysAfterEdit(number) ? kResultStay : kResultBack;
}

// 3086: blink (or a bright background) of the entry edited last.
int toggleBlink(int) {
  if (screenConfig.lastEntry < 0) {
    errorBeep();
    return kResultBackTwo;
  }
  setColourEntry(screenConfig.lastEntry, uint8_t(colourAttribute(screenConfig.lastEntry) ^ 0x80));
  keepColourEdit();
  return kResultBackTwo;
}

int nothing(int) { return kResultBackTwo; }

constexpr BuiltInCommandEntry kScreenConfigCommands[] = {
    {3040, colourSetCommand}, {3041, colourSetCommand}, {3042, colourSetCommand},
    {3043, loadColourFile},   {3044, saveColourFile},   {3045, mouseSetting},
    {3046, arrowPanel},       {3047, screenLines},      {3048, screenLines},
    {3049, screenLines},
    {3054, editColourEntry},  {3055, editColourEntry},  {3056, editColourEntry},  {3057, editColourEntry},
    {3058, editColourEntry},  {3059, editColourEntry},  {3060, editColourEntry},  {3061, editColourEntry},
    {3062, editColourEntry},  {3063, editColourEntry},  {3064, editColourEntry},  {3065, editColourEntry},
    {3066, editColourEntry},  {3067, editColourEntry},  {3068, editColourEntry},  {3069, editColourEntry},
    {3070, editColourEntry},  {3071, editColourEntry},  {3072, editColourEntry},  {3073, editColourEntry},
    {3074, editColourEntry},  {3075, editColourEntry},  {3076, editColourEntry},  {3077, editColourEntry},
    {3078, editColourEntry},  {3079, editColourEntry},  {3080, editColourEntry},  {3081, editColourEntry},
    {3082, editColourEntry},  {3083, editColourEntry},  {3084, editColourEntry},  {3085, editColourEntry},
    {3086, toggleBlink},      {3087, nothing},
};

}  // namespace

int colourEntryOfCommand(int number) {
  if (number < kFirstEntryCommand || number > kLastEntryCommand) return -1;
  return kEntryOfCommand[number - kFirstEntryCommand];
}

bool monochromeDisplay() { return run.isMono || !run.isColour; }

void resetScreenConfig() { screenConfig = ScreenConfigState{}; }

bool registerScreenConfigCommands() { return registerBuiltInCommands(kScreenConfigCommands); }
