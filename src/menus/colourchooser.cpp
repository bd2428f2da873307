// The colour choosers: their keys, their box and its samples.
#include "menus/colourchooser.h"

#include <string>

#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/engine.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/panel.h"

namespace {

// Runs a modal list of colours in a box and gives back a colour number. The two public choosers
// differ only in the ChooserLook they pass to runChooser, which opens the box, then redraws the
// lines, waits for a key and hands it to chooserKey until the user chooses or cancels. chooserKey
// touches only the ChooserState and reports through a ChooserStep, so beeping, drawing and closing
// stay in the loop. Items count from 1 and colours from 0.
constexpr int kBoxWidth = 12;
constexpr int kSampleLength = 6;
constexpr int kSampleOffset = 3;            // inside the frame: "nn " then the sample
constexpr uint8_t kBrightWhite = 0x0F;
constexpr uint8_t kMonoLastSample = 0x78;   // dark grey on white, instead of white on white

// A number past the last item selects the last, with a beep.
void selectNumbered(ChooserState& s, int item, ChooserStep* step) {
  if (item > s.count) {
    item = s.count;
    step->beep = true;
  }
  s.highlighted = item;
}

// The attribute of the sample on line `colour`.
using SampleAttribute = uint8_t (*)(int colour, int context);

// What sets one chooser apart: `context` is passed unread to `sample`, as the display flag for
// backgrounds and as the background colour for foregrounds.
struct ChooserLook {
  int count;
  int start;
  int message;
  SampleAttribute sample;
  int context;
};

void drawLines(const ChooserBox& box, const ChooserLook& look, int highlighted) {
  uint8_t plain = colourAttribute(kColourMenu);
  uint8_t bar = colourAttribute(kColourChooserBar);
  for (int i = 0; i < look.count; ++i) {
    int row = box.y + 1 + i;
    uint8_t attr = i + 1 == highlighted ? bar : plain;
    // Numbers are padded to two places. With the blank after them, the six sample cells and the
    // closing blank they fill the 10 columns inside the frame.
    std::string number = (i < 10 ? " " : "") + std::to_string(i) + " ";
    screenWrite(row, box.x + 1, number, attr);
    screenWrite(row, box.x + 1 + kSampleOffset, std::string(kSampleLength, 'X'), look.sample(i, look.context));
    screenWrite(row, box.x + 1 + kSampleOffset + kSampleLength, " ", attr);
  }
}

void drawMessage(int message) {
  const ScreenRect& panel = screenLayout.panel;
  int row = panel.top + 1;
  uint8_t attr = colourAttribute(kColourPanel);
  screenFill(ScreenRect{row, panel.left, row, panel.right}, ' ', attr);
  screenWrite(row, panel.left, panelMessageText(message), attr);
}

// The item under a mouse press; 0 outside every item.
int itemUnderMouse(const ChooserBox& box, int count) {
  const MouseEvent& e = currentMouseEvent();
  // The mouse counts from 1, the box from 0. The frame's side columns are refused below; its top
  // row gives item 0 and its bottom row count + 1, which both end as 0.
  int column = e.column - 1, row = e.row - 1;
  if (column <= box.x || column >= box.x + box.width - 1) return 0;
  int item = row - box.y;
  return item >= 1 && item <= count ? item : 0;
}

bool isLeftPress(const MouseEvent& e) { return e.pressed && (e.changed & kMouseLeft) != 0; }

int runChooser(const ChooserLook& look) {
  ChooserBox box = chooserBoxPlace();
  ChooserState state;
  state.count = look.count;
  // A start outside the list highlights the first item, yet a cancel still returns that start
  // unchanged.
  state.highlighted = look.start >= 0 && look.start < look.count ? look.start + 1 : 1;
  claimTextScreen();
  uint8_t plain = colourAttribute(kColourMenu);
  // The colour kColourBoxFrame goes in as the shadow; the frame itself is drawn in the menu
  // colour.
  int handle = openBox(box.x, box.y, box.width, look.count + 2, plain, colourAttribute(kColourBoxFrame), plain);
  if (handle == 0) {
    errorBeep();
    return look.start;
  }
  drawMessage(look.message);
  // Stays at the start colour on every way out except a choice.
  int result = look.start;
  for (;;) {
    drawLines(box, look, state.highlighted);
    screenFlush();
    int key = nextKey();
    // Taken before chooserKey sees it, so that the hook runs once and the box is still closed
    // below.
    if (key == kKeyScriptEnd) {
      if (menuHooks.keysUsedUp) menuHooks.keysUsedUp();
      break;
    }
    int clicked = 0;
    if (key == kKeyMouse) {
      // Moves and releases do nothing; only a press is a click.
      if (!isLeftPress(currentMouseEvent())) continue;
      clicked = itemUnderMouse(box, look.count);
    }
    // Ignored mouse events never get here, so moving the mouse between the "1" and the "5" of 15
    // does not break the number.
    ChooserStep step = chooserKey(state, key, clicked);
    if (step.beep) errorBeep();
    if (step.cancelled) break;
    if (step.chosen) {
      result = state.highlighted - 1;
      break;
    }
  }
  closeBox(handle);
  return result;
}

uint8_t backgroundSample(int colour, int colourDisplay) {
  // The other samples are bright white on the colour: colour 4 gives 0x4F.
  if (colour == kBackgroundChoices - 1 && !colourDisplay) return kMonoLastSample;
  return uint8_t(colour << 4 | kBrightWhite);
}

// Background in the high four bits, text colour in the low four: colour 4 on background 1 gives
// 0x14. The mask keeps the background within 0 to 7.
uint8_t foregroundSample(int colour, int background) { return uint8_t((background & 0x07) << 4 | colour); }

}  // namespace

ChooserStep chooserKey(ChooserState& s, int key, int clickedItem) {
  ChooserStep step;
  bool afterOne = s.afterOne;
  // Cleared for every key, so only a digit directly after the "1" can extend it.
  s.afterOne = false;
  if (key >= '0' && key <= '9') {
    int d = key - '0';
    if (afterOne) {
      // "1" then "5" first selects item 2, then item 16, which is colour 15. Among eight
      // backgrounds the same keys end on item 8 with a beep.
      selectNumbered(s, d + 11, &step);
    } else {
      selectNumbered(s, d + 1, &step);
      // Set only for a first "1": after "1" "1" (colour 11) a third digit starts a new number.
      s.afterOne = d == 1;
    }
    return step;
  }
  switch (key) {
    case kKeyEnter: step.chosen = true; break;
    case kKeyEsc:
    case kKeyBreakRequest:
    case kKeyBreak:
    case kKeyScriptEnd: step.cancelled = true; break;
    case kKeyUp: s.highlighted = s.highlighted > 1 ? s.highlighted - 1 : s.count; break;
    case kKeyDown: s.highlighted = s.highlighted < s.count ? s.highlighted + 1 : 1; break;
    case kKeyHome:
    case kKeyPgUp: s.highlighted = 1; break;
    case kKeyEnd:
    case kKeyPgDn: s.highlighted = s.count; break;
    case kKeyMouse:
      if (clickedItem < 1 || clickedItem > s.count) step.beep = true;
      else if (clickedItem == s.highlighted) step.chosen = true;
      else s.highlighted = clickedItem;
      break;
    default: step.beep = true; break;
  }
  return step;
}

ChooserBox chooserBoxPlace() {
  ChooserBox box;
  box.width = kBoxWidth;
  // With 80 columns x is 65, so the box covers columns 65 to 76 and its shadow 77 and 78.
  box.x = screenLayout.columns - 14 - 1;   // screen column screenCols - 14, counted from 1
  box.y = screenLayout.worksheet.top;
  return box;
}

int chooseBackground(int start, int message, bool colourDisplay) {
  return runChooser(ChooserLook{kBackgroundChoices, start, message, backgroundSample, colourDisplay ? 1 : 0});
}

int chooseForeground(int start, int background, int message) {
  return runChooser(ChooserLook{kForegroundChoices, start, message, foregroundSample, background});
}
