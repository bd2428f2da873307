// The engine's single key fetch. Every part that waits for a key (READY
// mode, the edit line, prompts, message boxes) asks here, so that keys
// typed at the keyboard, keys of a key script and, once macros run, the
// keys and commands of macro text all arrive the same way.
//
// Owns one key of look-ahead taken from the keyboard (for the pointer
// movement's "another direction key is waiting" rule) and the flag that a
// macro runs. Reads the keyboard through the platform layer and maps its
// keystrokes with keyFromBios.
#pragma once

#include "macro/keycodes.h"

// The next key code. A queued mouse event comes first, as the mouse code
// (platform/mouse.h currentMouseEvent says what happened). Keystrokes that
// give no key (beeped) are skipped.
// kKeyScriptEnd when a key script is used up.
int nextKey();
// Whether a key is waiting (without waiting for one).
bool keyWaiting();
// The waiting key without taking it; false when none waits.
bool peekKey(int* code);
// Throws away waiting keys equal to `code` (a refused move drops the
// copies of its key that auto-repeat has queued).
void dropWaitingKeys(int code);
// Throws away everything waiting.
void flushWaitingKeys();

// Whether a macro is running (the key then comes from macro text, and
// the screen is repainted less eagerly).
bool macroRunning();
void setMacroRunning(bool running);

// Back to no look-ahead, no macro.
void resetKeyFetch();
