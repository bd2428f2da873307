// The field editor on the headless screen with the scripted keyboard:
// typing in both modes, the length limit, deleting, scrolling, secret
// fields, the character classes, and how an edit ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro/keycodes.h"
#include "macro/keyscript.h"
#include "menus/fieldedit.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "store/settings.h"

namespace {

// Runs the field editor over scripted keys on a headless 25-line screen and checks how the edit
// ended, the text it left, the cells it drew and the beeps it made. SetUp must come first, since
// it opens the screen and makes the script the keyboard source. edit() then queues the keys and
// runs one edit to its end, and shown() reads the cells that edit left behind.
class FieldEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screenOpen(&kHeadlessBackend);
    screenSetMode(25);
    activateColourSet(defaultSettings(), ColourSet::kAlternative);
    keyboardUseSource(&kScriptSource);
    scriptKeysClear();
    // The digits test counts exactly one tone, so the log has to start at zero.
    soundLogReset();
  }
  void TearDown() override { scriptKeysClear(); }

  struct Result {
    FieldEnd end;
    std::string text;
    int passed = 0;
  };
  Result edit(const std::string& start, const std::string& keys, int maxLength = 20, int charClass = 0,
              bool secret = false, int width = 10) {
    std::vector<BiosKey> bios;
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(keyScriptToBios(keys, &bios, nullptr)) << keys;
    scriptKeysAppend(bios);
    Result r;
    r.text = start;
    r.end = editField(5, 3, width, maxLength, &r.text, charClass, secret, &r.passed);
    return r;
  }
  static std::string shown() {
    std::string text;
    // Row 3, columns 5 to 14: the place and default width that edit() passes. Change them
    // together.
    for (int c = 5; c < 15; ++c) text += char(screenCell(3, c).ch);
    return text;
  }
};

// The cursor starts after the last character, so two LEFTs in "abc" put it on b: x goes in before
// b, or after INS, xy replaces bc.
TEST_F(FieldEditTest, KeysEditTheText) {
  struct Case {
    const char* start;
    const char* keys;
    const char* text;
  } cases[] = {
      {"", "abc~", "abc"},
      {"abc", "{LEFT}{LEFT}x~", "axbc"},
      {"abc", "{LEFT}{LEFT}{INS}xy~", "axy"},
      {"abc", "{BS}~", "ab"},
      {"abc", "{LEFT}{LEFT}{DEL}~", "ac"},
      {"abc", "{LEFT}{LEFT}{LEFT}{RIGHT}{BS}~", "bc"},
      {"abc", "{ESC}xyz~", "xyz"},   // Esc past the first position empties
  };
  for (const Case& c : cases) {
    Result r = edit(c.start, c.keys);
    EXPECT_EQ(r.end, FieldEnd::kAccepted) << c.keys;
    EXPECT_EQ(r.text, c.text) << c.keys;
  }
}

TEST_F(FieldEditTest, AtTheLengthLimitTheLastCharacterIsLost) {
  EXPECT_EQ(edit("abc", "d~", 3).text, "abc");
  // The insert makes "axbc", and the limit of 3 drops the c.
  EXPECT_EQ(edit("abc", "{LEFT}{LEFT}x~", 3).text, "axb");
  EXPECT_EQ(edit("abcdef", "~", 4).text, "abcd") << "a longer text is cut";
  EXPECT_EQ(edit(std::string(100, 'a'), "~", 200).text.size(), size_t(kFieldTextMax));
}

TEST_F(FieldEditTest, HowAnEditEnds) {
  // The first Esc empties the field, the second finds the cursor at the first position and
  // cancels.
  Result r = edit("abc", "x{ESC}{ESC}");
  EXPECT_EQ(r.end, FieldEnd::kCancelled);
  EXPECT_EQ(r.text, "abc") << "a cancelled edit leaves the text as it came";
  // The first HOME moves to the start; the second has nowhere to go and is passed on.
  r = edit("abc", "{HOME}{HOME}");
  EXPECT_EQ(r.end, FieldEnd::kPassedOn);
  EXPECT_EQ(r.passed, kKeyHome);
  r = edit("abc", "{END}");
  EXPECT_EQ(r.end, FieldEnd::kPassedOn);
  r = edit("abc", "x");   // the keys run out
  EXPECT_EQ(r.end, FieldEnd::kCancelled);
  EXPECT_EQ(r.text, "abc");
  // A click outside the field is Esc: at the first position it cancels.
  queueMouseEvent(MouseEvent{40, 10, kMouseLeft, kMouseLeft, true});
  scriptKeysAppend({kMouseSignal});
  r = edit("", "");
  EXPECT_EQ(r.end, FieldEnd::kCancelled);
}

TEST_F(FieldEditTest, TheFieldScrollsAndSecretFieldsShowXs) {
  edit("", "abcdefghijkl~");
  // Twelve characters put the cursor at index 12, so the ten columns show indexes 3 to 12, the
  // last one blank.
  EXPECT_EQ(shown(), "defghijkl ") << "the cursor after the last character stays in view";
  edit("", "abcdefghijkl{LEFT 11}~");
  EXPECT_EQ(shown(), "bcdefghijk");
  edit("", "pass~", 20, 0, true);
  EXPECT_EQ(shown(), "XXXX      ");
}

TEST_F(FieldEditTest, TheClassDecidesWhichCharactersGoIn) {
  Result r = edit("", "1a 2~", 20, kFieldDigits);
  EXPECT_EQ(r.text, "1 2");
  EXPECT_EQ(soundLog().tones, 1) << "the letter beeps";
  struct Case {
    int charClass;
    const char* allowed;
    const char* refused;
  } cases[] = {
      {kFieldAnyPrintable, " a~!Z", ""},
      {kFieldFileName, ".$%&09@aZ[]^_{}~", " #()*-:\\/,"},
      {4, ".$%&09@aZ[]^_{}~", " #():\\"},
      {kFieldPath, "#$%&()*-.09:@aZ[\\]^_{}~", " /,;!"},
      {kFieldDigits, " 0123456789", "a.-"},
  };
  // A character in neither string is not checked.
  for (const Case& c : cases) {
    for (const char* p = c.allowed; *p; ++p) EXPECT_TRUE(fieldCharAllowed(c.charClass, *p)) << c.charClass << *p;
    for (const char* p = c.refused; *p; ++p) EXPECT_FALSE(fieldCharAllowed(c.charClass, *p)) << c.charClass << *p;
  }
}

}  // namespace
