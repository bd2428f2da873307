// The field editor of dialogs: one line of text edited in a field of the
// screen, with the characters a class allows, in insert or overwrite
// mode, shown as "X"s in a secret field.
//
// Owns nothing beyond one call. Reads keys straight from the keyboard and
// the mouse (never from a running macro), draws the field on the text
// screen in the focused-control colour, places the cursor.
//
//   x                       x + visibleWidth - 1
//   [some text that scro|lls]     the text scrolls so that the cursor
//                                 stays in the visible columns
#pragma once

#include <cstdint>
#include <string>

constexpr int kFieldTextMax = 88;

// Character classes of text fields.
enum FieldCharClass : int {
  kFieldAnyPrintable = 0,   // blank to "~"
  kFieldFileName = 1,       // ".$%&", digits, "@", letters, "[]^_", "{}~" (4 as well)
  kFieldPath = 2,           // "#$%&()*-.", digits, ":@", letters, "[\]^_", "{}~"
  kFieldDigits = 3,         // blank and digits
};
bool fieldCharAllowed(int charClass, int ch);

enum class FieldEnd : uint8_t {
  kAccepted,    // Enter: `text` holds the new text
  kCancelled,   // Esc at the first position, a click outside, a break: `text` as it was
  kPassedOn,    // Home at the start or End at the end: `passedKey` says which
};

// Edits `text` (cut to 88 and to `maxLength` characters) at column x, row
// y (counted from 0) in `visibleWidth` columns. Printable characters the
// class allows are inserted or overwrite (Ins switches; the cursor shape
// shows which); at `maxLength` the last character is lost; others beep.
// Backspace and Del delete, Left and Right move; Esc after the first
// position empties the text, at the first position it cancels.
FieldEnd editField(int x, int y, int visibleWidth, int maxLength, std::string* text, int charClass, bool secret,
                   int* passedKey = nullptr);
