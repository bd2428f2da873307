// The field editor.
#include "menus/fieldedit.h"

#include <algorithm>
#include <cstring>

#include "macro/interp.h"
#include "macro/keycodes.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "screen/colours.h"

namespace {

// Runs a modal loop that edits one line of text in place on the screen. Each turn of editField
// draws a private Field, waits in readKey for a key or a mouse press and applies it to that Field,
// so a change is on screen before the next wait. The caller's string is copied at the start and
// written back only when Enter accepts or Home or End passes on; the other endings leave it
// untouched.
constexpr int kColourFocused = 26;   // the focused control of a dialog

bool isDigit(int ch) { return ch >= '0' && ch <= '9'; }
bool isLetter(int ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

struct Field {
  int x, y, width;
  size_t most;
  std::string text;
  size_t cursor = 0;
  size_t scroll = 0;   // the first character shown
  bool secret;
  bool insert = true;
};

// Scrolls just far enough to keep the cursor visible: with width 10 and scroll 0, a cursor at 12
// gives scroll 3 and stands in the last column. The cursor may be one past the text, so that
// column can be blank.
void draw(Field& f) {
  if (f.cursor < f.scroll) f.scroll = f.cursor;
  if (f.cursor >= f.scroll + static_cast<size_t>(f.width)) f.scroll = f.cursor - static_cast<size_t>(f.width) + 1;
  std::string shown = f.text.substr(std::min(f.scroll, f.text.size()), static_cast<size_t>(f.width));
  if (f.secret) shown.assign(shown.size(), 'X');
  shown.resize(static_cast<size_t>(f.width), ' ');
  screenWrite(f.y, f.x, shown, colourAttribute(kColourFocused));
  screenSetCursor(f.y, f.x + static_cast<int>(f.cursor - f.scroll));
  screenSetCursorShape(f.insert ? 6 : 0, 7);
  screenShowCursor(true);
  screenFlush();
}

void type(Field& f, char ch) {
  if (f.insert || f.cursor >= f.text.size()) f.text.insert(f.cursor, 1, ch);
  else f.text[f.cursor] = ch;
  // In a full field an insert in the middle pushes the last character off; at the end the typed
  // character itself is cut, and the limit below keeps the cursor from passing the text.
  if (f.text.size() > f.most) f.text.resize(f.most);
  f.cursor = std::min(f.cursor + 1, f.text.size());
}

// One key of the keyboard, or the mouse: a left press outside the field
// is Esc; -1 when no key will come.
int readKey(const Field& f) {
  for (;;) {
    BiosKey key = 0;
    if (!keyboardRead(&key)) return -1;
    if (key != kMouseSignal) {
      int code = keyFromBios(key);
      if (code != kKeyNone) return code;
      continue;
    }
    MouseEvent e;
    while (takeMouseEvent(&e)) {
      // Mouse events count rows and columns from 1, the field from 0.
      bool inside = e.row - 1 == f.y && e.column - 1 >= f.x && e.column - 1 < f.x + f.width;
      if (e.pressed && (e.changed & kMouseLeft) && !inside) return kKeyEsc;
    }
  }
}

}  // namespace

bool fieldCharAllowed(int charClass, int ch) {
  switch (charClass) {
    case kFieldFileName:
    // strchr also matches the terminating zero, so without the test for 0 that code would count as
    // allowed.
    case 4: return isDigit(ch) || isLetter(ch) || (ch != 0 && std::strchr(".$%&@[]^_{}~", ch) != nullptr);
    case kFieldPath: return isDigit(ch) || isLetter(ch) || (ch != 0 && std::strchr("#$%&()*-.:@[\\]^_{}~", ch) != nullptr);
    case kFieldDigits: return ch == ' ' || isDigit(ch);
    default: return ch >= ' ' && ch <= '~';
  }
}

FieldEnd editField(int x, int y, int visibleWidth, int maxLength, std::string* text, int charClass, bool secret,
                   int* passedKey) {
  // A negative maximum becomes 0 here, before the conversion to size_t could turn it into a huge
  // length.
  Field f{x, y, std::max(visibleWidth, 1),
          static_cast<size_t>(std::clamp(maxLength, 0, kFieldTextMax)), *text, 0, 0, secret, true};
  if (f.text.size() > f.most) f.text.resize(f.most);
  f.cursor = f.text.size();
  // draw sets the cursor shape on every turn, so the caller's shape is saved before the first one.
  uint8_t shapeStart = textScreen.cursorStart, shapeEnd = textScreen.cursorEnd;
  FieldEnd end = FieldEnd::kCancelled;
  for (bool going = true; going;) {
    draw(f);
    int key = readKey(f);
    switch (key) {
      case -1:
        // A key script used up in the field: the run ends here, with the
        // field on screen, as at any other wait.
        if (macroHooks.keysEndedWhileWaiting) macroHooks.keysEndedWhileWaiting();
        going = false;
        break;
      case kKeyBreakRequest: going = false; break;
      case kKeyEnter:
        *text = f.text;
        end = FieldEnd::kAccepted;
        going = false;
        break;
      case kKeyEsc:
        // The cursor's position decides, not the text: with "ABC" and the cursor at 3 the first
        // Esc empties the field and the second cancels.
        if (f.cursor == 0) {
          going = false;   // the text stays as it came
        } else {
          f.text.clear();
          f.cursor = 0;
        }
        break;
      case kKeyBackspace:
        if (f.cursor > 0) f.text.erase(--f.cursor, 1);
        break;
      case kKeyDel:
        if (f.cursor < f.text.size()) f.text.erase(f.cursor, 1);
        break;
      case kKeyLeft:
        if (f.cursor > 0) --f.cursor;
        break;
      case kKeyRight:
        if (f.cursor < f.text.size()) ++f.cursor;
        break;
      case kKeyHome:
      case kKeyEnd: {
        size_t to = key == kKeyHome ? 0 : f.text.size();
        // The first press only moves the cursor; a press with the cursor already there leaves the
        // field. In an empty field either key leaves at once.
        if (f.cursor != to) {
          f.cursor = to;
          break;
        }
        *text = f.text;
        if (passedKey) *passedKey = key;
        end = FieldEnd::kPassedOn;
        going = false;
        break;
      }
      case kKeyIns: f.insert = !f.insert; break;
      default:
        if (key > 0 && key < 256 && fieldCharAllowed(charClass, key)) type(f, static_cast<char>(key));
        else errorBeep();
        break;
    }
  }
  screenSetCursorShape(shapeStart, shapeEnd);
  return end;
}
