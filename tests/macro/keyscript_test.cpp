// Key scripts: macro syntax for the keys that --keys and tests type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro/keycodes.h"
#include "macro/keyscript.h"
#include "platform/clock.h"

namespace {

struct ScriptCase {
  const char* script;
  std::vector<int> codes;
};

// A count of 0 or less types nothing, and one above 32000, such as 40000, types the key once. Line
// ends and comment groups type nothing, and "/x" is two plain characters here, not the old-style
// command the macro text reader makes of it. UTF-8 text becomes one code per character: the two
// bytes of the accented e give 0x82. Function keys are again 400 plus the scan code, so F11 is 400
// + 133 = 533.
TEST(KeyScript, TypesCharactersKeysAndRepeats) {
  const ScriptCase cases[] = {
      {"a1~", {'a', '1', 13}},
      {"{DOWN 3}{esc}", {480, 480, 480, 27}},
      {"{down 0}{d -2}x{R 1}", {'x', 477}},
      {"{DOWN 40000}", {480}},
      {"{INS 3}", {482}},
      {"{{}{~}{}{; comment}", {'{', '~'}},
      {"/xg", {'/', 'x', 'g'}},
      {"{PGUP}{pgdn}{HOME}{END}{BIGLEFT}{TAB}{BS}{DEL}", {473, 481, 471, 479, 415, 9, 8, 483}},
      {"{F1}{f10}{F11}{F12}{SHIFT-F1}{shift-f12}{CTRL-F10}{ctrl-F11}{ALT-F1}{ALT-F12}",
       {459, 468, 533, 534, 484, 536, 503, 537, 504, 540}},
      {"{ALT-A}{alt-l}{ALT-Q}{ALT-P}{ALT-Z}{ALT-M}", {430, 438, 416, 425, 444, 450}},
      {"{CTRL-LEFT}{CTRL-RIGHT}{SHIFT-TAB}{ENTER}{F9 2}", {415, 9, 415, 13, 467, 467}},
      {"{BREAK}", {400}},
      {"one\ntwo\r\n", {'o', 'n', 'e', 't', 'w', 'o'}},
      {"caf\xC3\xA9", {'c', 'a', 'f', 0x82}},
      {"", {}},
  };
  for (const ScriptCase& c : cases) {
    std::vector<int> codes;
    std::string error;
    EXPECT_TRUE(parseKeyScriptCodes(c.script, &codes, &error)) << c.script << ": " << error;
    EXPECT_EQ(codes, c.codes) << c.script;
  }
}

struct BadScript {
  const char* script;
  const char* error;   // a part of the message
};

// Positions count from 1. Each {DOWN 32000} is 12 characters long, so the fourth starts at 37, and
// it is the one that passes the limit: 96000 keys fit, 128000 do not. In the precompiled groups
// the code follows the first byte, low byte first: 0x20 + 3 * 256 = 800. BEEP is refused although
// it is repeatable, since it is a command and not a key.
TEST(KeyScript, RefusesWhatNoKeyTypesAndSaysWhere) {
  const BadScript cases[] = {
      {"ab{DOWN", "unclosed \"{\" at position 3"},
      {"{FOO}", "unknown key name {FOO} at position 1"},
      {"\xC3\xA9{foo}", "{foo} at position 2"},   // characters, not bytes
      {"{F13}", "unknown key name {F13}"},
      {"{F0}", "unknown key name {F0}"},
      {"{ALT-1}", "unknown key name {ALT-1}"},
      {"{ALT-}", "unknown key name {ALT-}"},
      {"{SHIFT-F}", "unknown key name {SHIFT-F}"},
      {"x{BRANCH A1}", "macro command {BRANCH} at position 2"},
      {"{GETLABEL \"a\",A1}", "macro command {GETLABEL}"},
      {"{QUIT}", "macro command {QUIT}"},
      {"{CALL X}", "macro command {CALL}"},
      {"{BEEP}", "macro command {BEEP}"},
      {"{?}", "{?} at position 1"},
      {"{DOWN X}", "repeat count \"X\" of {DOWN} at position 1"},
      {"{DOWN 2+1}", "repeat count"},
      {"a\tb", "control character 0x09 at position 2"},
      {"{\x01\x01\x01}", "macro command code 257"},
      {"{\x01\x20\x03}", "code 800 at position 1 is no key"},
      {"{DOWN 32000}{DOWN 32000}{DOWN 32000}{DOWN 32000}", "more than 100000 keys at position 37"},
  };
  for (const BadScript& c : cases) {
    // Filled beforehand to show that a failure leaves the caller's vector alone, even for
    // "ab{DOWN", where two characters were readable before the error.
    std::vector<int> codes = {1, 2};
    std::string error;
    EXPECT_FALSE(parseKeyScriptCodes(c.script, &codes, &error)) << c.script;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.script << ": " << error;
    EXPECT_EQ(codes, (std::vector<int>{1, 2})) << "unchanged after " << c.script;
  }
  std::vector<int> codes;
  // The error text is optional: a caller that passes null still gets the refusal.
  EXPECT_FALSE(parseKeyScriptCodes("{", &codes, nullptr));
}

TEST(KeyScript, RegisteredKeywordsAreCommandsToo) {
  clearKeywordRegistrations();
  ASSERT_EQ(registerKeyword("ZED", [](int, int) {}), 301);
  std::vector<int> codes;
  std::string error;
  EXPECT_FALSE(parseKeyScriptCodes("{ZED}", &codes, &error));
  EXPECT_NE(error.find("macro command {ZED}"), std::string::npos) << error;
  // No fixture clears up here, so the keyword has to be removed before other tests run.
  clearKeywordRegistrations();
}

// What the keyboard hands the engine for a script must be what the script
// says: every keystroke maps back to the script's code.
TEST(KeyScript, KeystrokesMapBackToTheScriptsCodes) {
  soundSetWaitForTones(false);
  // The script types Esc, which a leftover escapeDisabled would refuse.
  keyInput = KeyInputState{};
  const char* script =
      "aZ1 /~{ESC}{BS}{TAB}{BIGLEFT}{CTRL-LEFT}{CTRL-RIGHT}{SHIFT-TAB}{ENTER}{DOWN 2}{U}{L}{R}"
      "{HOME}{END}{PGUP}{PGDN}{INS}{DEL}{F1}{F10}{F12}{SHIFT-F1}{CTRL-F12}{ALT-F10}{ALT-A}{ALT-M}"
      "{HELP}{CALC}\xC3\xA9\xE2\x96\x91{{}{~}";
  std::vector<int> codes;
  std::vector<BiosKey> keys;
  std::string error;
  ASSERT_TRUE(parseKeyScriptCodes(script, &codes, &error)) << error;
  ASSERT_TRUE(keyScriptToBios(script, &keys, &error)) << error;
  // The loop pairs the two vectors by index, so unequal lengths have to end the test first.
  ASSERT_EQ(keys.size(), codes.size());
  soundLogReset();
  for (size_t i = 0; i < keys.size(); ++i)
    EXPECT_EQ(keyFromBios(keys[i]), codes[i]) << "key " << i << " (" << std::hex << keys[i] << ")";
  EXPECT_EQ(soundLog().tones, 0);

  // Ctrl-Left and Ctrl-Right are typed as themselves, not as their codes' keys.
  keys.clear();
  ASSERT_TRUE(keyScriptToBios("{CTRL-LEFT}{CTRL-RIGHT}{SHIFT-TAB}~a", &keys, &error)) << error;
  // {CTRL-LEFT} and {SHIFT-TAB} share the code 415, yet their keystrokes 0x7300 and 0x0F00 have to
  // stay distinct.
  EXPECT_EQ(keys, (std::vector<BiosKey>{0x7300, 0x7400, 0x0F00, kBiosEnter, 0x1E61}));
}

// {BREAK} is a valid script key with code 400, but no keystroke produces it. Character 224 is
// 0xE0, which in the low byte of a keystroke marks an extended key, so it cannot be typed as
// itself.
TEST(KeyScript, KeysWithoutAKeystrokeFailTheConversion) {
  const BadScript cases[] = {
      {"ab{BREAK}", "no keystroke types code 400 at position 3"},
      {"\xCE\xB1", "no keystroke types code 224 at position 1"},   // the character 0xE0
      {"{FOO}", "unknown key name"},
  };
  for (const BadScript& c : cases) {
    std::vector<BiosKey> keys = {1};
    std::string error;
    EXPECT_FALSE(keyScriptToBios(c.script, &keys, &error)) << c.script;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.script << ": " << error;
    EXPECT_EQ(keys, (std::vector<BiosKey>{1})) << c.script;
  }
}

}  // namespace
