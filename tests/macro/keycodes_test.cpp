// Keystrokes to codes, the keyword table, keyword texts and registration.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "functions/addins.h"
#include "macro/keycodes.h"
#include "platform/clock.h"

namespace {

// A keystroke holds the scan code in its high byte and the character in its low byte: 0x1E61 is
// scan code 0x1E with 'a'.
struct BiosCase {
  BiosKey key;
  int code;
  bool beeps;
  int breakRequest;   // after the keystroke
  const char* what;
};

// keyInput and the sound log outlive a single test, so both are reset before each one. keyInput is
// reset again afterwards, because a test here leaves Esc disabled and the sound off.
class KeyFromBios : public ::testing::Test {
 protected:
  void SetUp() override {
    soundSetWaitForTones(false);
    soundLogReset();
    keyInput = KeyInputState{};
  }
  void TearDown() override { keyInput = KeyInputState{}; }
};

// With 0 or 0xE0 in the character byte, the code is 400 plus the scan code: 0x4800 gives 400 + 72
// = 472 and 0x8600 gives 400 + 134 = 534. Ctrl-Left and Ctrl-Right are exceptions: 0x7300 would
// come to 515 but has to be 415, the code of Shift-Tab. 0x00E0 has no scan code to add, so it is
// refused with 0 and a beep.
TEST_F(KeyFromBios, KeystrokesBecomeCodes) {
  const BiosCase cases[] = {
      {0x0000, 3, false, 1, "Ctrl-Break"},
      {0x2E03, 3, false, 1, "Ctrl-C"},
      {0x1E61, 'a', false, 0, "a"},
      {0x0082, 0x82, false, 0, "a character typed on the numeric pad"},
      {0x0E08, 8, false, 0, "Backspace"},
      {0x0F09, 9, false, 0, "Tab"},
      {0x1C0D, 13, false, 0, "Enter"},
      {0x011B, 27, false, 0, "Esc"},
      {0x1C0A, 0, true, 0, "Ctrl-Enter, another control character"},
      {0x00E0, 0, true, 0, "the extended marker without a scan code"},
      {0x4800, 472, false, 0, "Up"},
      {0x48E0, 472, false, 0, "the grey Up of the enhanced keyboard"},
      {0x7400, 9, false, 0, "Ctrl-Right as Tab"},
      {0x7300, 415, false, 0, "Ctrl-Left as Shift-Tab"},
      {0x73E0, 415, false, 0, "the grey Ctrl-Left"},
      {0x0F00, 415, false, 0, "Shift-Tab"},
      {0x3B00, 459, false, 0, "F1"},
      {0x8600, 534, false, 0, "F12"},
      {0x6700, 503, false, 0, "Ctrl-F10"},
      {0x1000, 416, false, 0, "Alt-Q"},
  };
  for (const BiosCase& c : cases) {
    // Emptied for each row, so that the tone count below belongs to this keystroke alone.
    soundLogReset();
    keyInput.breakRequest = 1;   // every keystroke but a break clears it
    EXPECT_EQ(keyFromBios(c.key), c.code) << c.what;
    EXPECT_EQ(soundLog().tones, c.beeps ? 1 : 0) << c.what;
    EXPECT_EQ(keyInput.breakRequest, c.breakRequest) << c.what;
    if (c.beeps) {
      EXPECT_EQ(soundLog().lastHertz, 1400) << c.what;
      EXPECT_EQ(soundLog().lastMilliseconds, 85) << c.what;
    }
  }
}

TEST_F(KeyFromBios, EscIsRefusedWhileDisabledAndBeepsAreSilentWithSoundOff) {
  keyInput.escapeDisabled = true;
  EXPECT_EQ(keyFromBios(kBiosEscape), 0);
  EXPECT_EQ(soundLog().tones, 1);
  // escapeDisabled is still set, so the next Esc is refused as before; soundOff takes away the
  // tone, not the refusal. The count therefore stays at the one tone of the first Esc.
  keyInput.soundOff = true;
  EXPECT_EQ(keyFromBios(kBiosEscape), 0);
  EXPECT_EQ(keyFromBios(0x00E0), 0);
  EXPECT_EQ(soundLog().tones, 1);
}

// Each run of codes is 400 plus a row of scan codes: 416 to 425 for Q to P, 430 to 438 for A to L,
// 444 to 450 for Z to M. 426, 443 and 451 lie just outside a run and have to give 0.
TEST(AltLetter, RowsReadBackwardsFromTheirStrings) {
  const std::pair<int, char> cases[] = {{416, 'Q'}, {425, 'P'}, {430, 'A'}, {438, 'L'},
                                        {444, 'Z'}, {450, 'M'}, {426, 0},   {443, 0}, {451, 0}};
  for (auto [code, letter] : cases) EXPECT_EQ(altLetter(code), letter) << code;
}

// ---- the constant table ---------------------------------------------------------

struct ListedKeyword {
  int code;
  const char* names;   // synonyms, blank-separated
  // Whether a count repeats the key: {DOWN 3} types 480 three times, while {INS 3} types 482 once.
  bool repeatable;
};

// Ordered by code, as the keys and commands are listed for authors.
const ListedKeyword kKeywordsByCode[] = {
      {7, "BEEP", true}, {8, "BACKSPACE BS", true}, {9, "BIGRIGHT TAB", true}, {13, "RET", true},
      {27, "ESC ESCAPE", true}, {47, "MENU", false}, {256, "WINDOWSOFF", false},
      {257, "WINDOWSON", false}, {258, "PANELOFF", false}, {259, "PANELON", false},
      {264, "BREAKOFF", false}, {265, "BREAKON", false}, {266, "QUIT", false},
      {267, "RETURN", false}, {268, "RESTART", false}, {269, "INDICATE", false},
      {270, "GET", false}, {271, "GETLABEL", false}, {272, "GETNUMBER", false},
      {273, "LOOK", false}, {274, "MENUBRANCH", false}, {275, "MENUCALL", false},
      {276, "WAIT", false}, {277, "BRANCH", false}, {278, "DEFINE", false},
      {279, "DISPATCH", false}, {280, "FOR", false}, {281, "FORBREAK", false}, {282, "IF", false},
      {283, "ONERROR", false}, {284, "BLANK", false}, {285, "CONTENTS", false}, {286, "LET", false},
      {287, "PUT", false}, {288, "RECALC", false}, {289, "RECALCCOL", false}, {290, "CLOSE", false},
      {291, "FILESIZE", false}, {292, "GETPOS", false}, {293, "OPEN", false}, {294, "READ", false},
      {295, "READLN", false}, {296, "SETPOS", false}, {297, "WRITE", false},
      {298, "WRITELN", false}, {299, "MACSUB", false}, {400, "BREAK", false},
      {415, "BIGLEFT BTAB", true}, {459, "HELP", false}, {460, "EDIT", false}, {461, "NAME", false},
      {462, "ABS", false}, {463, "GOTO", false}, {464, "WINDOW", false}, {465, "QUERY", true},
      {466, "TABLE", false}, {467, "CALC", true}, {468, "GRAPH", false}, {471, "HOME", true},
      {472, "U UP", true}, {473, "PGUP", true}, {475, "L LEFT", true}, {477, "R RIGHT", true},
      {479, "END", true}, {480, "D DOWN", true}, {481, "PGDN", true}, {482, "INS INSERT", false},
      {483, "DEL DELETE", true}, {900, "BORDERSON FRAMEON", false},
      {901, "BORDERSOFF FRAMEOFF", false}, {902, "ESCAPEON", false}, {903, "ESCAPEOFF", false},
      {904, "SLASHON", false}, {905, "SLASHOFF", false}, {906, "CHARCODE", false},
      {907, "SAVEOVRON", false}, {908, "SAVEOVROFF", false}, {909, "BOTLINEON", false},
      {910, "BOTLINEOFF", false}, {911, "GETDEFAULTON", false}, {912, "GETDEFAULTOFF", false},
      {913, "SETTITLE", false}, {914, "PAUSEPG", false}, {915, "FON", false}, {916, "SFON", false},
      {917, "AFON", false}, {918, "CFON", false}, {919, "FOFF", false}, {920, "SFOFF", false},
      {921, "AFOFF", false}, {922, "CFOFF", false}, {923, "FDO", false}, {924, "SFDO", false},
      {925, "AFDO", false}, {926, "CFDO", false}, {927, "CELLPOINTERON", false},
      {928, "CELLPOINTEROFF", false}, {930, "SETBORDER", false}, {931, "SETBOTLINE", false},
      {932, "CONTEXT", false}, {933, "RESTRICT", false}, {934, "WKTCOMPATIBLEON", false},
      {935, "WKTCOMPATIBLEOFF", false}, {936, "DRILL", false}, {937, "DRILLDOWN", false},
      {938, "DRILLRESTRICTON", false}, {939, "DRILLRESTRICTOFF", false}, {940, "GRAPHON", false},
      {941, "GETFILE", false}, {942, "FEXISTREPL", false}, {943, "PAUSE", false},
      {944, "SETBOTLINESHIFT", false}, {945, "SETBOTLINEALT", false},
      {946, "SETBOTLINECTRL", false}, {947, "GRAPHOFF", false}, {948, "SYSTEM", false},
      {949, "GETDEFDIR", false}, {950, "RESTOREPOS", false}, {951, "SAVEPOS", false},
      {952, "DRILLRESTRICTRI", false}, {953, "GETDIR", false}, {954, "CALL", false},
      {955, "AUTOTITLE", false}, {956, "DISPLAY", false}, {958, "HELPBOX", false},
      {959, "HELPTABLE", false}, {960, "NAMEBOX", false}, {961, "POPUPMENU", false},
      {962, "PULLDOWNMENU", false}, {963, "RINGMENU", false}, {964, "SETKEY", false},
      {965, "TEMPLATETABLE", false}, {966, "INCELLON", false}, {967, "INCELLOFF", false},
      {968, "APPMENU", false}, {969, "BOXCHARSOFF", false}, {970, "BOXCHARSON", false},
      {971, "CLS", false}, {972, "COLOR", false}, {973, "COLORTABLE", false},
      {974, "DELMENU", false}, {975, "DIALOGOFF", false}, {976, "DIALOGON", false},
      {977, "DIALOGSHOW", false}, {978, "EDITBOX", false}, {979, "ENCRYPTOFF", false},
      {980, "ENCRYPTON", false}, {981, "FATAL", false}, {982, "GETPASSWORD", false},
      {983, "GETRANGE", false}, {984, "HINTTABLE", false}, {985, "NONFATAL", false},
      {986, "PRODUCT", false}, {987, "REDISPLAY", false}, {988, "VERSION", false},
      {989, "APPENDBELOW", false}, {990, "APPENDRIGHT", false}, {991, "FORM", false},
      {992, "FORMBREAK", false},
};

// Strict ascent also rules out a name entered twice, which the comparison of counts in the next
// test could not tell from a missing listing.
TEST(KeywordTable, IsInByteOrderOfUpperCaseNames) {
  std::string previous;
  for (int i = 0; i < kKeywordCount; ++i) {
    std::string name = keywordTable[i].name;
    EXPECT_GE(name.size(), 1u);
    EXPECT_LE(name.size(), size_t(kMaxKeywordName));
    for (char ch : name) EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << name;
    if (i > 0) {
      EXPECT_LT(previous, name) << "entry " << i;
    }
    previous = name;
  }
}

// Each listed name is looked up in the table, and each table entry is then sought among the listed
// names. A keyword added to one side only fails here, so both have to change together.
TEST(KeywordTable, HoldsEveryListedKeywordAndNoOther) {
  std::set<std::string> listed;
  for (const ListedKeyword& d : kKeywordsByCode) {
    std::istringstream names(d.names);
    std::string name;
    while (names >> name) {
      listed.insert(name);
      KeywordHit hit = lookupKeyword(name);
      EXPECT_EQ(hit.code, d.code) << name;
      EXPECT_EQ(hit.repeatable, d.repeatable) << name;
    }
  }
  EXPECT_EQ(listed.size(), size_t(kKeywordCount));
  for (const KeywordEntry& entry : keywordTable) EXPECT_EQ(listed.count(entry.name), 1u) << entry.name;
}

// "DOW" is a prefix of an entry and "DOWNX" extends one; "A" sorts before the first name and "ZZZ"
// after the last; the byte 0xFF is negative where char is signed. DRILLRESTRICTOFF, at 16
// characters, is among the longest names, and one more letter makes it unknown.
TEST(KeywordTable, LookupNeedsTheExactUpperCaseName) {
  // Registered names are searched before the constant table, so one left over could answer for
  // these.
  clearKeywordRegistrations();
  const std::pair<const char*, int> cases[] = {
      {"ABS", 462},   {"WRITELN", 298}, {"D", 480},   {"DEFINE", 278}, {"BS", 8},  {"BTAB", 415},
      {"DRILLRESTRICTOFF", 939},        {"down", 0},  {"", 0},         {"DOWNX", 0}, {"DOW", 0},
      {"DRILLRESTRICTOFFX", 0},         {"A", 0},     {"ZZZ", 0},      {"\xFF", 0}, {"DOWN ", 0},
  };
  for (auto [name, code] : cases) EXPECT_EQ(lookupKeyword(name).code, code) << '"' << name << '"';
  // The explicit length keeps the zero byte in the name; a plain literal would end there and find
  // DOWN.
  EXPECT_EQ(lookupKeyword(std::string_view("DOWN\0", 5)).code, 0);
}

// A code with a keyword gives the name in braces even when it is also a character, so 47 is
// "{MENU}" and not "/". The other codes from 1 to 255 listed here give the character itself, while
// 0, negative codes and gaps such as 260 and 929 give an empty text. 301 stays empty only while
// nothing is registered.
TEST(KeywordText, TheAlphabeticallyFirstSynonymWins) {
  clearKeywordRegistrations();
  const std::pair<int, const char*> cases[] = {
      {480, "{D}"},        {475, "{L}"},           {477, "{R}"},       {472, "{U}"},
      {9, "{BIGRIGHT}"},   {415, "{BIGLEFT}"},     {8, "{BACKSPACE}"}, {483, "{DEL}"},
      {482, "{INS}"},      {27, "{ESC}"},          {13, "{RET}"},      {900, "{BORDERSON}"},
      {901, "{BORDERSOFF}"}, {47, "{MENU}"},       {7, "{BEEP}"},      {299, "{MACSUB}"},
      {459, "{HELP}"},     {992, "{FORMBREAK}"},   {'a', "a"},         {'~', "~"},
      {255, "\xFF"},       {1, "\x01"},            {484, ""},          {0, ""},
      {300, ""},           {301, ""},              {256 + 4, ""},      {-1, ""},
      {929, ""},
  };
  for (auto [code, text] : cases) EXPECT_EQ(keywordText(code), text) << code;
}

// ---- registered keywords ------------------------------------------------------------

int g_lastReason = 0;
int g_lastCode = 0;
// A callback receives just a reason and a code, so what it was called with is left in globals for
// the test to read.
void recordCall(int reason, int code) {
  g_lastReason = reason;
  g_lastCode = code;
}
// Its address differs from recordCall's, which shows whose callback was stored for a code.
void otherCall(int, int) {}

// Registrations are shared by the whole program. Starting from none is what gives the first one in
// a test the code 301.
class RegisteredKeywords : public ::testing::Test {
 protected:
  void SetUp() override { clearKeywordRegistrations(); }
  void TearDown() override { clearKeywordRegistrations(); }
};

TEST_F(RegisteredKeywords, AreFoundUpperCasedWithTheirCallbacks) {
  EXPECT_EQ(registerKeyword("alpha", recordCall), 301);
  EXPECT_EQ(registerKeyword("Beta", otherCall), 302);
  EXPECT_EQ(registeredKeywordCount(), 2);
  KeywordHit hit = lookupKeyword("BETA");
  EXPECT_EQ(hit.code, 302);
  EXPECT_FALSE(hit.repeatable);
  // Upper-casing happens at registration, not at lookup: "Beta" was stored as BETA, so callers
  // have to fold a name before they ask.
  EXPECT_EQ(lookupKeyword("beta").code, 0);
  EXPECT_EQ(keywordText(301), "{ALPHA}");
  EXPECT_EQ(registeredKeywordCallback(302), otherCall);
  KeywordCallback callback = registeredKeywordCallback(301);
  ASSERT_NE(callback, nullptr);
  callback(kKeywordReasonRun, 301);
  EXPECT_EQ(g_lastReason, 2);
  EXPECT_EQ(g_lastCode, 301);
  // 300 lies just below the first code and 303 just above the second; 350 would belong to the
  // fiftieth registration, which has not been made.
  for (int code : {300, 303, 350, 0, -1}) EXPECT_EQ(registeredKeywordCallback(code), nullptr) << code;
}

// The registration hides one spelling, not the key: DOWN now gives 301, while its synonym D still
// gives 480.
TEST_F(RegisteredKeywords, ComeBeforeTheConstantTable) {
  ASSERT_EQ(registerKeyword("DOWN", otherCall), 301);
  EXPECT_EQ(lookupKeyword("DOWN").code, 301);
  EXPECT_EQ(lookupKeyword("D").code, 480);
  EXPECT_EQ(keywordText(480), "{D}");
}

TEST_F(RegisteredKeywords, RefuseBadNamesDuplicatesAndAFullTable) {
  ASSERT_EQ(registerKeyword("GAMMA", otherCall), 301);
  const std::pair<std::string_view, const char*> refused[] = {
      {"gamma", "the same name in another case"},
      {"", "an empty name"},
      {"ABCDEFGHIJKLMNO", "15 characters"},
      {std::string_view("AB\0C", 4), "a zero byte"},
  };
  for (auto [name, what] : refused) EXPECT_EQ(registerKeyword(name, otherCall), 0) << what;
  EXPECT_EQ(registerKeyword("HAS NO CALLBACK", nullptr), 0);
  // The longest length accepted. Getting 302 shows that the refusals before it used up no code.
  EXPECT_EQ(registerKeyword("ABCDEFGHIJKLMN", otherCall), 302);   // 14 characters
  EXPECT_EQ(registeredKeywordCount(), 2);

  // Fifty in all, registered in ascending order, are all found.
  clearKeywordRegistrations();
  // The names run from K10 to K59, always with two digits, so their byte order is also the order
  // of registration, and the codes run from 301 to 350.
  for (int i = 0; i < kMaxRegisteredKeywords; ++i) {
    std::string name = "K" + std::to_string(10 + i);
    EXPECT_EQ(registerKeyword(name, otherCall), 301 + i) << name;
  }
  // Refused because the table is full, not for its name; the loop after it checks that the fifty
  // are undisturbed.
  EXPECT_EQ(registerKeyword("ZZ", otherCall), 0);
  for (int i = 0; i < kMaxRegisteredKeywords; ++i)
    EXPECT_EQ(lookupKeyword("K" + std::to_string(10 + i)).code, 301 + i) << i;
}

// Loading drops the registrations even when the list is null with a count of 0. Codes then start
// again at 301, so a code kept from before the load may come to mean another keyword.
TEST_F(RegisteredKeywords, AreClearedWhenAnApplicationLoadsItsAddIns) {
  installKeywordRegistry();
  ASSERT_EQ(registerKeyword("DELTA", otherCall), 301);
  loadAddIns(nullptr, 0);
  EXPECT_EQ(registeredKeywordCount(), 0);
  EXPECT_EQ(lookupKeyword("DELTA").code, 0);
  EXPECT_EQ(registerKeyword("DELTA", otherCall), 301);
}

}  // namespace
