// Keystroke to key code, and back for key scripts.
#include "macro/keycodes.h"
#include "platform/clock.h"
#include "platform/mouse.h"

// Converts between BIOS keystrokes, with the character in the low byte and the scan code in the
// high byte, and the single key codes that macros work with. keyFromBios reads a keystroke and
// records a break in the shared keyInput; biosForKey goes the other way for key scripts. The two
// are not exact inverses, because Ctrl-Left and Ctrl-Right take codes that biosForKey turns into
// other keystrokes.
KeyInputState keyInput;

void errorBeep() {
  if (!keyInput.soundOff) soundBeep();
}

bool isDirectionKey(int code) {
  switch (code) {
    case kKeyUp: case kKeyDown: case kKeyLeft: case kKeyRight:
    case kKeyHome: case kKeyEnd: case kKeyPgUp: case kKeyPgDn:
    case kKeyTab: case kKeyBigLeft:
      return true;
    default:
      return false;
  }
}

int keyFromBios(BiosKey key) {
  uint8_t ch = key & 0xFF;
  uint8_t scan = key >> 8;
  if (key == kMouseSignal) return kKeyNone;   // the event waits in the mouse queue
  if (key == 0) {   // what the BIOS stores for Ctrl-Break
    keyInput.breakRequest = 1;
    return kKeyBreakRequest;
  }
  keyInput.breakRequest = 0;
  // A character byte of 0 or 0xE0 marks an extended key, so both go on to the scan code.
  if (ch != 0 && ch != 0xE0) {
    if (ch >= 32 || ch == kKeyBackspace || ch == kKeyTab || ch == kKeyEnter) return ch;
    if (ch == kKeyEsc) {
      if (!keyInput.escapeDisabled) return kKeyEsc;
      errorBeep();
      return kKeyNone;
    }
    if (ch == kKeyBreakRequest) {
      keyInput.breakRequest = 1;
      return kKeyBreakRequest;
    }
    errorBeep();
    return kKeyNone;
  }
  if (scan == 0) {
    errorBeep();
    return kKeyNone;
  }
  if (scan == 0x73) return kKeyBigLeft;   // Ctrl-Left
  if (scan == 0x74) return kKeyTab;       // Ctrl-Right
  return kKeyExtended + scan;
}

bool biosForKey(int code, BiosKey* key) {
  if (code == kKeyTab) {
    *key = kBiosTab;
    return true;
  }
  if (code == kKeyBigLeft) {
    *key = 0x0F00;
    return true;
  }
  if (code >= 1 && code <= 255) {
    *key = keystrokeForChar(static_cast<uint8_t>(code));
    return true;
  }
  // kKeyExtended itself is left out: its scan code 0 would give keystroke 0, which stands for
  // Ctrl-Break.
  if (code > kKeyExtended && code <= kKeyExtended + 0xFF) {
    *key = static_cast<BiosKey>((code - kKeyExtended) << 8);
    return true;
  }
  return false;
}

char altLetter(int code) {
  static const char kTop[] = "POIUYTREWQ";   // 425 down to 416
  static const char kMiddle[] = "LKJHGFDSA"; // 438 down to 430
  static const char kBottom[] = "MNBVCXZ";   // 450 down to 444
  // The strings run backwards: 425 takes kTop[0], P, and 416 takes kTop[9], Q.
  if (code >= 416 && code <= 425) return kTop[425 - code];
  if (code >= 430 && code <= 438) return kMiddle[438 - code];
  if (code >= 444 && code <= 450) return kBottom[450 - code];
  return 0;
}
