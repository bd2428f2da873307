// The message catalogue: built-in texts, the application's table through
// the cache, composition, and the message path's hooks.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "startup/messages.h"

namespace {

// A fake application message table: resident texts and texts on file,
// counting the file reads.
std::map<int, std::string> g_resident;
std::map<int, std::string> g_onFile;
int g_fileReads = 0;

// A false return sends the lookup on to the texts on file; a number found here never reaches
// fakeRead.
bool fakeResident(int number, std::string* text) {
  auto it = g_resident.find(number);
  if (it == g_resident.end()) return false;
  *text = it->second;
  return true;
}

bool fakeRead(int number, std::string* text) {
  auto it = g_onFile.find(number);
  if (it == g_onFile.end()) return false;
  // Only successful reads count, so asking for a number that is in neither table leaves the
  // counter alone.
  ++g_fileReads;
  *text = it->second;
  return true;
}

const MessageSource kFake = {fakeResident, fakeRead};

// Each test starts with the fake table installed and both hooks removed, so a recorder or trap
// left by one test does not act in the next. The cache tests need an empty cache at this point:
// the first text read must land in slot 0.
class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_resident.clear();
    g_onFile.clear();
    g_fileReads = 0;
    // Sixty texts are more than the 40 slots of the cache, so a test can fill it and still have
    // new numbers to ask for.
    for (int n = 500; n < 560; ++n) g_onFile[n] = "text " + std::to_string(n);
    setMessageSource(&kFake);
    setMessageBoxHook(nullptr);
    setMessageTrapHook(nullptr);
  }
  void TearDown() override { setMessageSource(nullptr); }
};

// Finds the slot that holds a message, or -1 if it is not cached. It looks at the slots directly
// because a call of messageText would itself load the text or raise its use count.
int slotOf(int number) {
  for (int i = 0; i < kMessageCacheSlots; ++i)
    if (messageCacheSlot(i).number == number) return i;
  return -1;
}

TEST(BuiltInMessages, TheEighteenTextsAreThereWithoutAnApplication) {
  // This test runs without the fixture, so it removes any application table itself.
  setMessageSource(nullptr);
  const std::pair<int, const char*> cases[] = {
      {34, "Correct Syntax is"}, {35, "ProgramName"}, {161, "[DataFileName]"}, {364, "File not found"},
      {123, " Loading. Please Wait... "}, {43, "Invalid Password"}, {354, "Out of memory"},
      {104, "Can't open "}, {105, "Found Improper Version of "},
      {261, "Out of memory. Press [Enter] and save your data"}, {375, "Not a valid input file"},
      {370, "Not enough conventional memory for virtual buffers"}, {350, "All VM buffers are locked"},
      {351, "All EMS buffers are locked"}, {353, "Unexpected EMM error"}, {382, "Can't open file"},
      {383, "File seek error"}, {410, "Not enough disk space"}};
  for (auto [number, text] : cases) EXPECT_EQ(messageText(number), text) << number;
  EXPECT_EQ(messageText(381), "");  // not built in: empty until the application brings it
}

// The lookup has three outcomes: 364 is in the application's table and wins over the built-in
// text, 35 is not and falls back to it, and 9999 is in neither and gives an empty string.
TEST_F(MessageTest, TheApplicationTableOverridesAndMissingNumbersAreEmpty) {
  g_resident[364] = "Datei nicht gefunden";
  EXPECT_EQ(messageText(364), "Datei nicht gefunden");
  EXPECT_EQ(messageText(35), "ProgramName");
  EXPECT_EQ(messageText(9999), "");
}

TEST_F(MessageTest, ResidentMessagesAreNeverCached) {
  g_resident[7] = "resident";
  messageText(7);
  EXPECT_EQ(slotOf(7), -1);
}

TEST_F(MessageTest, CachedMessagesAreReadOnceAndCountTheirUses) {
  EXPECT_EQ(messageText(500), "text 500");
  EXPECT_EQ(messageText(500), "text 500");
  EXPECT_EQ(messageText(500), "text 500");
  EXPECT_EQ(g_fileReads, 1);
  int slot = slotOf(500);
  ASSERT_EQ(slot, 0);
  // The call that read the file counts as a use too, so three calls give 3 after a single read.
  EXPECT_EQ(messageCacheSlot(slot).uses, 3);
}

TEST_F(MessageTest, AFullCacheReplacesTheLeastUsedSlotFirstOnTies) {
  // The slots fill in order, so 500 is in slot 0, 503 in slot 3 and 507 in slot 7.
  for (int n = 500; n < 540; ++n) messageText(n);  // 40 slots, each used once
  // The second round raises 38 slots to 2 uses. Slots 3 and 7 tie at 1, and the lower one must go.
  for (int n = 500; n < 540; ++n)
    if (n != 503 && n != 507) messageText(n);      // 503 and 507 stay at 1
  messageText(540);
  EXPECT_EQ(slotOf(540), 3);   // the first of the least used
  EXPECT_EQ(slotOf(503), -1);  // no longer cached
  // The new text starts its own count and does not take over that of the text it replaced.
  EXPECT_EQ(messageCacheSlot(3).uses, 1);
  int reads = g_fileReads;
  // 540 (slot 3) and 507 (slot 7) are now the least used: slot 3 goes.
  messageText(503);
  EXPECT_EQ(g_fileReads, reads + 1);
  EXPECT_EQ(slotOf(503), 3);
  EXPECT_EQ(slotOf(540), -1);
  EXPECT_EQ(slotOf(507), 7);
}

TEST_F(MessageTest, UseCountersStopAt7FFF) {
  // This makes 32777 calls, ten more than the limit of 32767, so a counter that wrapped or kept
  // rising would show.
  for (int i = 0; i < 0x7FFF + 10; ++i) messageText(500);
  EXPECT_EQ(messageCacheSlot(slotOf(500)).uses, 0x7FFF);
}

TEST_F(MessageTest, FileTextsAreCutTo80Characters) {
  g_onFile[600] = std::string(100, 'x');
  EXPECT_EQ(messageText(600).size(), 80u);
}

TEST_F(MessageTest, CompositionAddsNameAndNumber) {
  EXPECT_EQ(composeMessage(364), "File not found");
  EXPECT_EQ(composeMessage(364, "B.OVR"), "File not found: B.OVR");
  EXPECT_EQ(composeMessage(500, "INIT", true, 124), "text 500: INIT 124");
  // The separator is written even when the message has no text, so the result starts with a colon.
  EXPECT_EQ(composeMessage(9999, "X"), ": X");
}

std::string g_boxText;
void recordBox(const std::string& text) { g_boxText = text; }
// Returning true tells the message path that the message has been dealt with, which keeps it from
// the box.
bool takeEverything(const std::string&) { return true; }

TEST_F(MessageTest, ShowMessageGoesThroughTheTrapThenTheBox) {
  setMessageBoxHook(recordBox);
  g_boxText.clear();
  showMessageWithName(364, "DATA.WK1");
  EXPECT_EQ(g_boxText, "File not found: DATA.WK1");
  EXPECT_EQ(lastMessageShown(), "File not found: DATA.WK1");
  showError(1);  // store error 1 is message 350
  EXPECT_EQ(g_boxText, "All VM buffers are locked");

  setMessageTrapHook(takeEverything);
  // The box text of showError is still stored, so it is cleared to make an empty string mean that
  // no box came up.
  g_boxText.clear();
  showMessage(364);
  EXPECT_EQ(g_boxText, "");  // a macro error trap took it; nothing shown
}

// Number 381 has no text in either table. The last message keeps the bare composed form, while the
// console and the box put "message 381" in front so that the user can tell which it was.
TEST_F(MessageTest, AMessageWithoutTextIsNamedByNumberOnTheConsoleAndInTheBox) {
  setMessageBoxHook(recordBox);
  showComposedMessageNumbered(381, "INIT", 124);
  EXPECT_EQ(lastMessageShown(), ": INIT 124");
  EXPECT_EQ(lastMessageForConsole(), "message 381: INIT 124");
  EXPECT_EQ(g_boxText, "message 381: INIT 124");
  showMessage(364);
  EXPECT_EQ(lastMessageForConsole(), "File not found");
}

TEST_F(MessageTest, TheMessageBoxWaitsForEnterOrEscAndBeepsAtOtherKeys) {
  screenSetMode(25);
  keyboardUseSource(&kScriptSource);
  scriptKeysClear();
  scriptKeysAppend({keystrokeForChar('x'), keystrokeForChar('y'), kBiosEscape, keystrokeForChar('z')});
  soundLogReset();
  plainMessageBox("File not found");
  EXPECT_EQ(soundLog().tones, 3);         // the message's beep and one for each wrong key
  EXPECT_EQ(soundLog().lastHertz, 1400);
  EXPECT_EQ(scriptKeysLeft(), 1u);        // the key after Esc is still waiting
  EXPECT_EQ(screenRowText(0), "File not found");
  // The z is still queued and would otherwise be read by whatever next asks the script for a key.
  scriptKeysClear();
}

}  // namespace
