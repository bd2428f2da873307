// Dialog boxes: a type-4 record of the menu and dialog resource opened in
// a box of the window stack, its controls drawn and edited with keys from
// the single key fetch (so a macro drives a dialog as the user would; the
// text of a field is typed at the keyboard, read by the field editor).
//
// Owns the 512-byte save buffer and the dialog run. Reads the records of
// `menuResource`, edits `dialogVariables` (menus/dialogvars.h) through
// the controls, draws in boxes (menus/boxes.h), runs the routines of the
// resource's callbacks, sets the mode word.
//
//   ┌──────────────────────────────────────┐  the box: fill and frame in
//   │ Amount   [10000··········]           │  colour 24, shadow in 22
//   │ (*) Monthly  ( ) Yearly              │  controls at their own x, y
//   │ [X] Round the payment                │  (screen columns and rows)
//   ├──────────────────────────────────────┤  a line three rows up
//   │    hint (message 400)  OK    CANCEL  │  the automatic buttons
//   └──────────────────────────────────────┘
//
// A dialog whose first child is a button (type 8) gets no automatic OK
// and CANCEL; the others have them in front of their own controls.
#pragma once

#include <cstdint>
#include <string>

#include "menus/resource.h"

// Types of dialog records.
enum DialogRecordType : int16_t {
  kDialogGroup = 3,          // a group of controls, opened as a sub-level
  kDialogBox = 4,
  kDialogOpensLevel = 5,
  kDialogNested = 6,         // 6 and 7 open a nested dialog (their children)
  kDialogNestedToo = 7,
  kDialogRadio = 12,
  kDialogRadioOpens = 13,    // also opens its children when chosen
  kDialogCheck = 14,
  kDialogCheckToo = 15,
  kDialogTextLabelled = 16,
  kDialogText = 17,
  kDialogNumber = 18,        // an 8-bit variable, 0..255
  kDialogCustom = 19,
  kDialogStaticValue = 20,   // label and value text
  kDialogStaticLabel = 21,
  kDialogRadioEcho = 22,     // the chosen radio button's text of its group
  kDialogFrame = 23,
  kDialogLine = 24,
};

constexpr int kDialogSaveBufferBytes = 512;
constexpr int kDialogButtonCancel = 1;
constexpr int kDialogButtonOk = 2;
constexpr int kMaxDialogLevels = 12;
// A text field whose `charClass` has this bit shows "X"s (a password).
constexpr int kSecretField = 0x100;
constexpr uint8_t kInvalidInputAttribute = 0xCF;

// Runs the dialog of record `dialog` (type 4): opens it, lets the user
// edit, closes it. Gives the value of the button that ended it (2 OK, 1
// CANCEL or Esc, another button's own value), or -1 when `dialog` is no
// dialog. A box that cannot be opened goes to `menuHooks.boxRefused`.
int runDialog(int32_t dialog);

// The two halves, for callers that draw between them: the box, the
// buttons, the saved values; then the close, which copies the saved
// values back unless `ok`, and gives the variables to their settings and
// cells when `ok`. openDialog gives false when the box cannot be opened.
bool openDialog(int32_t dialog);
void closeDialog(int32_t dialog, bool ok);

// Whether a dialog is on screen.
bool dialogOnScreen();
// The focused control of the newest open dialog (the help context of F1,
// which the key fetch hands to help before the dialog sees it); the
// dialog record itself while an automatic button has the focus; kNoRecord
// when no dialog is open.
int32_t dialogFocusedRecord();

// The field of a text, number or custom control: "[", the text filled to
// `width` with the character 250, "]", from column `x` (the text one
// column further).
void drawDialogField(int x, int y, int width, const std::string& text, bool secret, uint8_t attr);
// A control's text, without its "&", at its x and y.
void drawDialogLabel(const MenuItem& control, uint8_t attr);
// Where the field of a control starts (its "["), after its label.
int dialogFieldColumn(const MenuItem& control);
// The dialog colours of a control.
uint8_t dialogControlColour(const MenuItem& control, bool focused);

// Empties the save buffer (a new application, tests).
void resetDialogs();
