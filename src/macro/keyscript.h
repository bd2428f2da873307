// Key scripts: the keys that `--keys` and the tests type, written as macro
// text ("a1~{DOWN 3}{ESC}"), plus names for keys that no keyword names:
// {F1}..{F12}, {SHIFT-F1}, {CTRL-F1}, {ALT-F1} (to F12), {ALT-A}..{ALT-Z},
// {CTRL-LEFT}, {CTRL-RIGHT}, {SHIFT-TAB} and {ENTER}, in any case.
//
// Owns nothing. Reads with the macro text reader (macro/macrotext.h) and
// turns codes into keystrokes with biosForKey. A script types keys, so
// macro commands, the pause, subroutine calls (unknown names) and control
// characters other than line breaks are errors; line breaks only separate
// lines. Repeat counts must be written as numbers: nothing is evaluated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

// A script of more keys than this is refused rather than expanded.
constexpr int kMaxScriptKeys = 100000;

// Appends the script's key codes. On failure `codes` is unchanged and
// `error` (when given) says what is wrong and at which character position.
bool parseKeyScriptCodes(std::string_view utf8Text, std::vector<int>* codes, std::string* error);

// The same as BIOS keystrokes for the keyboard's script source; Ctrl-Left
// and Ctrl-Right are the keystrokes of those keys. Fails as well for a key
// that no keystroke types ({BREAK}, the character 224).
bool keyScriptToBios(std::string_view utf8Text, std::vector<BiosKey>* keys, std::string* error);
