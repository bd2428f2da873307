// Key scripts into key codes and keystrokes.
#include "macro/keyscript.h"

#include <cstdio>

#include "macro/keycodes.h"
#include "macro/macrotext.h"
#include "platform/cp437.h"

namespace {

// Expands a key script into a list of keys, then hands it out as key codes or as BIOS keystrokes.
// Both public functions run readScript, which converts the text to code page 437, takes tokens
// from readMacroToken and looks up names the reader does not know in scriptName. Keys collect in
// local vectors and reach the caller's vector after the last step that can fail, so an error
// leaves that vector as it was.
constexpr BiosKey kBiosCtrlLeft = 0x7300;
constexpr BiosKey kBiosCtrlRight = 0x7400;
constexpr BiosKey kBiosShiftTab = 0x0F00;

struct ScriptKey {
  int code;
  // Needed where two keys share a code: {CTRL-RIGHT} has the code kKeyTab, for which biosForKey
  // would give the Tab keystroke.
  BiosKey keystroke;   // 0: the one biosForKey gives
  size_t start;        // where the key was written
};

struct ScriptName {
  int code = 0;        // 0: not a script name
  BiosKey keystroke = 0;
};

// Fn for n = 1..12 after a shift prefix: 0 plain, 1 Shift, 2 Ctrl, 3 Alt.
int functionKeyCode(std::string_view digits, int shift) {
  static const int kFirstOfTen[4] = {kKeyF1, kKeyShiftF1, kKeyCtrlF1, kKeyAltF1};
  // A leading zero is refused, so "F0" and "F01" are not names.
  if (digits.empty() || digits.size() > 2 || digits[0] < '1' || digits[0] > '9') return 0;
  int n = digits[0] - '0';
  if (digits.size() == 2) {
    if (digits[1] < '0' || digits[1] > '9') return 0;
    n = n * 10 + (digits[1] - '0');
  }
  // F1 to F10 have consecutive codes within a shift state: n = 3 with shift 1 gives kKeyShiftF1 +
  // 2.
  if (n <= 10) return kFirstOfTen[shift] + n - 1;
  // F11 and F12 lie in pairs, one pair per shift state: n = 12 with shift 2 gives kKeyF11 + 4 + 1.
  if (n <= 12) return kKeyF11 + 2 * shift + n - 11;
  return 0;
}

// Searches altLetter backwards, since the codes follow the keyboard rows and not the alphabet.
// Codes between the rows give 0, which matches no letter.
int altLetterCode(char letter) {
  for (int code = 416; code <= 450; ++code)
    if (altLetter(code) == letter) return code;
  return 0;
}

bool hasPrefix(std::string_view text, std::string_view prefix, std::string_view* rest) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  *rest = text.substr(prefix.size());
  return true;
}

// `upper` is the group's name upper-cased.
ScriptName scriptName(std::string_view upper) {
  ScriptName found;
  std::string_view rest;
  if (upper == "ENTER") found.code = kKeyEnter;
  else if (upper == "SHIFT-TAB") found = {kKeyBigLeft, kBiosShiftTab};
  else if (upper == "CTRL-LEFT") found = {kKeyBigLeft, kBiosCtrlLeft};
  else if (upper == "CTRL-RIGHT") found = {kKeyTab, kBiosCtrlRight};
  else if (hasPrefix(upper, "F", &rest)) found.code = functionKeyCode(rest, 0);
  else if (hasPrefix(upper, "SHIFT-F", &rest)) found.code = functionKeyCode(rest, 1);
  else if (hasPrefix(upper, "CTRL-F", &rest)) found.code = functionKeyCode(rest, 2);
  else if (hasPrefix(upper, "ALT-F", &rest) && !rest.empty()) found.code = functionKeyCode(rest, 3);
  // Runs after the function keys, so "ALT-F" alone, which has no digits, is still found here as
  // the letter F, code 433.
  if (found.code == 0 && hasPrefix(upper, "ALT-", &rest) && rest.size() == 1 && rest[0] >= 'A' &&
      rest[0] <= 'Z')
    found.code = altLetterCode(rest[0]);
  return found;
}

// The codes that stand for commands carried out by the interpreter.
bool isCommandCode(int code) {
  return code == kKeyBeep || (code >= kFirstCommandCode && code < kFirstRegisteredCode + kMaxRegisteredKeywords) ||
         (code >= kFirstExtensionCommand && code <= kLastExtensionCommand);
}

bool isKeyCode(int code) {
  return code == kKeyBackspace || code == kKeyTab || code == kKeyEnter || code == kKeyEsc ||
         (code >= 32 && code <= 255) || (code >= kKeyExtended && code <= kKeyExtended + 255);
}

// A repeat count as written: blanks around an optional sign and digits.
bool literalCount(std::string_view text, int* count) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long value = 0;
  size_t digits = 0;
  // Digits past the limit are counted but no longer added, so a long number cannot overflow:
  // 99999999 stops growing at 99999.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
    if (value <= kMaxRepeatCount) value = value * 10 + (text[i] - '0');
  while (i < text.size() && text[i] == ' ') ++i;
  // A blank argument fails here, so "{DOWN }" is an error in a script, while repeatCount reads it
  // as 1.
  if (digits == 0 || i != text.size()) return false;
  // The same limits as repeatCount: "{DOWN 0}" types nothing and "{DOWN 40000}" types one key.
  if (negative || value < 1) *count = 0;
  else if (value > kMaxRepeatCount) *count = 1;
  else *count = static_cast<int>(value);
  return true;
}

// Offsets count from 0 in the code page 437 text, one byte per character; messages count from 1.
std::string at(size_t start) { return " at position " + std::to_string(start + 1); }

std::string groupText(const MacroToken& token) { return "{" + cp437ToUtf8(token.name) + "}"; }

bool fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// May leave keys in `keys` when it fails, and counts what is already there towards kMaxScriptKeys,
// so callers pass an empty local vector.
bool readScript(std::string_view utf8Text, std::vector<ScriptKey>* keys, std::string* error) {
  std::string text = utf8ToCp437(utf8Text);
  size_t position = 0;
  MacroToken token;
  // Read as the line editor's input: "/X" is two keys here.
  while (readMacroToken(text, &position, true, &token)) {
    ScriptKey key{token.code, 0, token.start};
    switch (token.kind) {
      case MacroTokenKind::kEnd:
      // Neither kind arrives here: at the end readMacroToken returns false, and with the line
      // editor flag set it gives no old-style command.
      case MacroTokenKind::kOldCommand:
        continue;
      case MacroTokenKind::kPause:
        return fail(error, "{?}" + at(token.start) + ": a script cannot wait for typing");
      case MacroTokenKind::kSyntaxError:
        return fail(error, "unclosed \"{\"" + at(token.start));
      case MacroTokenKind::kRefusedCharacter: {
        if (token.code == '\n' || token.code == '\r') continue;
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(token.code));
        return fail(error, std::string("control character ") + hex + at(token.start));
      }
      case MacroTokenKind::kCode:
        break;
    }
    // Tested before the command check, because the reader gives an unknown name the code of a
    // subroutine call, which says nothing about the key.
    if (token.unknownName) {
      std::string upper(token.name);
      for (char& ch : upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      ScriptName name = scriptName(upper);
      if (name.code == 0) return fail(error, "unknown key name " + groupText(token) + at(token.start));
      key.code = name.code;
      key.keystroke = name.keystroke;
      // The reader marks known keywords alone as repeatable; without this the count in "{F2 3}"
      // would be ignored.
      token.repeatable = true;
    } else if (isCommandCode(token.code)) {
      std::string shown = token.name.empty() ? "code " + std::to_string(token.code) : groupText(token);
      return fail(error, "macro command " + shown + at(token.start) + ": a script types keys only");
    } else if (!isKeyCode(token.code)) {
      return fail(error, "code " + std::to_string(token.code) + at(token.start) + " is no key");
    }
    int count = 1;
    if (token.repeatable && token.hasArgument && !literalCount(token.argument, &count))
      return fail(error, "repeat count \"" + cp437ToUtf8(token.argument) + "\" of " + groupText(token) +
                             at(token.start) + " is not a number");
    // Checked before the keys are added, so the list stays within the limit: after three {DOWN
    // 32000} there are 96000 keys, and a fourth is refused.
    if (keys->size() + count > static_cast<size_t>(kMaxScriptKeys))
      return fail(error, "more than " + std::to_string(kMaxScriptKeys) + " keys" + at(token.start));
    keys->insert(keys->end(), count, key);
  }
  return true;
}

}  // namespace

bool parseKeyScriptCodes(std::string_view utf8Text, std::vector<int>* codes, std::string* error) {
  std::vector<ScriptKey> keys;
  if (!readScript(utf8Text, &keys, error)) return false;
  for (const ScriptKey& key : keys) codes->push_back(key.code);
  return true;
}

bool keyScriptToBios(std::string_view utf8Text, std::vector<BiosKey>* keys, std::string* error) {
  std::vector<ScriptKey> read;
  if (!readScript(utf8Text, &read, error)) return false;
  // A second buffer, because a key that readScript accepts may still have no keystroke, and the
  // caller must not get the keys before it.
  std::vector<BiosKey> typed;
  typed.reserve(read.size());
  for (const ScriptKey& key : read) {
    BiosKey keystroke = key.keystroke;
    // A character byte 0xE0 marks an extended key, so the keyboard never
    // delivers the character 224 itself.
    if (keystroke == 0 && (key.code == 0xE0 || !biosForKey(key.code, &keystroke)))
      return fail(error, "no keystroke types code " + std::to_string(key.code) + at(key.start));
    typed.push_back(keystroke);
  }
  keys->insert(keys->end(), typed.begin(), typed.end());
  return true;
}
