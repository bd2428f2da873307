#include "macro/nextkey.h"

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
    int code = readKeyboard();
    if (code != kKeyNone) return code;
  }
}

bool peekKey(int* code) {
  while (!fetch.haveLookAhead) {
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

void dropWaitingKeys(int code) {
  int next = 0;
  while (peekKey(&next) && next == code) fetch.haveLookAhead = false;
}

void flushWaitingKeys() {
  int next = 0;
  while (peekKey(&next)) fetch.haveLookAhead = false;
}

bool macroRunning() { return fetch.macroRunning; }
void setMacroRunning(bool running) { fetch.macroRunning = running; }

void resetKeyFetch() { fetch = KeyFetchState{}; }
