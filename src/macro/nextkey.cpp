#include "macro/nextkey.h"

#include "platform/mouse.h"

namespace {

struct KeyFetchState {
  bool haveLookAhead = false;
  int lookAhead = 0;
  bool macroRunning = false;
};
KeyFetchState fetch;

// One code from the keyboard: 0 for a keystroke that gives none.
int readKeyboard() {
  BiosKey key = 0;
  if (!keyboardRead(&key)) return kKeyScriptEnd;
  return keyFromBios(key);
}

}  // namespace

int nextKey() {
  if (fetch.haveLookAhead) {
    fetch.haveLookAhead = false;
    return fetch.lookAhead;
  }
  for (;;) {
    // A mouse event is looked at before the keyboard.
    if (mouseEventPending()) {
      takeMouseEvent(nullptr);
      return kKeyMouse;
    }
    int code = readKeyboard();
    if (code != kKeyNone) return code;
  }
}

bool peekKey(int* code) {
  while (!fetch.haveLookAhead) {
    // A mouse event stays queued until it is taken, so that the event
    // of the mouse code is the one its taker sees.
    if (mouseEventPending()) {
      *code = kKeyMouse;
      return true;
    }
    if (!keyboardHasKey()) return false;
    int next = readKeyboard();
    if (next == kKeyScriptEnd) return false;
    if (next == kKeyNone) continue;
    fetch.lookAhead = next;
    fetch.haveLookAhead = true;
  }
  *code = fetch.lookAhead;
  return true;
}

bool keyWaiting() {
  int code = 0;
  return peekKey(&code);
}

namespace {

// Throws the waiting key away.
void dropPeeked() {
  if (fetch.haveLookAhead) fetch.haveLookAhead = false;
  else takeMouseEvent(nullptr);
}

}  // namespace

void dropWaitingKeys(int code) {
  int next = 0;
  while (peekKey(&next) && next == code) dropPeeked();
}

void flushWaitingKeys() {
  int next = 0;
  while (peekKey(&next)) dropPeeked();
}

bool macroRunning() { return fetch.macroRunning; }
void setMacroRunning(bool running) { fetch.macroRunning = running; }

void resetKeyFetch() { fetch = KeyFetchState{}; }
