// The engine's single key fetch. Every module that waits for a key (READY
// mode, the edit line, prompts, menus) asks here, so that keys typed at
// the keyboard, keys of a key script and the keys and commands of a
// running macro all arrive the same way. While a macro runs the fetch
// reads its text and carries out its commands itself, and hands back only
// the keys; keys typed meanwhile wait in the key ring until the macro
// waits for the user.
//
// Owns the fetch loop. Its state (levels, ring, flags) is the
// interpreter's (macro/interp.h); commands go to their slots
// (macro/commands.h), the old /X forms to macro/flow.h.
// Reads the keyboard and the mouse through the platform layer and maps
// keystrokes with keyFromBios.
//
// One pass of the loop:
//   1 lock keys changed: the status line    6 no macro or the macro waits:
//   2 poll the keyboard into the ring         a key from the ring (typed)
//   3 the input hook                        7 else macro text up to a code
//   4 a pending repeat                      8 function-key slots, key hook
//   5 a break request                       9 dispatch: commands run here,
//                                              keys go to the caller
#pragma once

#include "macro/keycodes.h"

// The next key code. A mouse event comes first, as the mouse code
// (platform/mouse.h currentMouseEvent says what happened). kKeyScriptEnd
// when a key script is used up and the user's key is wanted. While a
// handled break (or a message the error trap took) waits for the main
// loop to clear it, the break key 3: every reader gives up on it.
int nextKey();
// The main loop's call: the same, but 0 (no key) while a handled break
// waits, for the main loop clears it and asks again.
int nextKeyForMainLoop();
// Whether a typed key is waiting (without waiting for one).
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
// For tests of the modules above: makes macroRunning() true without a
// macro (false takes that back).
void setMacroRunning(bool running);

// Keystrokes waiting at the keyboard go into the key ring (waits poll so
// that typed keys are kept for later, and a break is seen).
void pollKeySources();
// One key straight from the keyboard, past the ring and any macro (the
// message and halt boxes): its code, 0 for a keystroke that gives none,
// -1 when a key script is used up.
int readKeyboardDirect();

// Back to no macro, no waiting keys.
void resetKeyFetch();
