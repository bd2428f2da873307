// The screen configuration run by number as a menu item runs it, the
// choosers answered from a key script: which colour set a display takes,
// what an edit changes in the active table and in the stored sets, colour
// files written and read (and damaged ones refused), screen lines by
// display class, the mouse setting and the arrow panel; and the chooser's
// keys on their own.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/colourfile.h"
#include "codec/lzw.h"
#include "macro/keycodes.h"
#include "macro/keyscript.h"
#include "menus/boxes.h"
#include "menus/colourchooser.h"
#include "menus/engine.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/save.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "startup/commands.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/screenconfig.h"
#include "store/settings.h"
#include "store/store_fixture.h"

namespace {

// ---- the chooser's keys -------------------------------------------------------------------

struct ChooserCase {
  const char* what;
  int count, start;          // items; the highlighted one (1-based)
  std::vector<int> keys;
  int highlighted;           // afterwards
  bool chosen, cancelled;
  int beeps;
  int clicked = 0;           // the item under the mouse for kKeyMouse
};

TEST(ColourChooserKeys, NumbersArrowsEndsAndClicks) {
  const ChooserCase cases[] = {
      {"1 then 5: colour 15", 16, 1, {'1', '5'}, 16, false, false, 0},
      {"9: colour 9", 16, 1, {'9'}, 10, false, false, 0},
      {"1 alone: colour 1", 16, 5, {'1'}, 2, false, false, 0},
      {"1 then 2 in eight: the last, a beep", 8, 1, {'1', '2'}, 8, false, false, 1},
      {"9 in eight: the last, a beep", 8, 1, {'9'}, 8, false, false, 1},
      {"1, 1, 5: the pair is 11, the 5 stands alone", 16, 1, {'1', '1', '5'}, 6, false, false, 0},
      {"1, Down, 5: the pair is broken", 16, 1, {'1', kKeyDown, '5'}, 6, false, false, 0},
      {"Up from the first wraps", 8, 1, {kKeyUp}, 8, false, false, 0},
      {"Down from the last wraps", 16, 16, {kKeyDown}, 1, false, false, 0},
      {"Home", 16, 9, {kKeyHome}, 1, false, false, 0},
      {"PgUp", 16, 9, {kKeyPgUp}, 1, false, false, 0},
      {"End", 8, 2, {kKeyEnd}, 8, false, false, 0},
      {"PgDn", 16, 2, {kKeyPgDn}, 16, false, false, 0},
      {"Enter chooses", 16, 4, {kKeyEnter}, 4, true, false, 0},
      {"Esc cancels", 16, 4, {kKeyDown, kKeyEsc}, 5, false, true, 0},
      {"Ctrl-Break cancels", 8, 4, {kKeyBreakRequest}, 4, false, true, 0},
      {"another key beeps", 16, 4, {'x', kKeyLeft}, 4, false, false, 2},
      {"a click selects", 16, 1, {kKeyMouse}, 7, false, false, 0, 7},
      {"a click on the highlighted item chooses", 16, 7, {kKeyMouse}, 7, true, false, 0, 7},
      {"a click outside beeps", 16, 3, {kKeyMouse}, 3, false, false, 1, 0},
  };
  for (const ChooserCase& c : cases) {
    ChooserState s;
    s.count = c.count;
    s.highlighted = c.start;
    ChooserStep last;
    int beeps = 0;
    for (int key : c.keys) {
      last = chooserKey(s, key, c.clicked);
      beeps += last.beep ? 1 : 0;
    }
    EXPECT_EQ(s.highlighted, c.highlighted) << c.what;
    EXPECT_EQ(last.chosen, c.chosen) << c.what;
    EXPECT_EQ(last.cancelled, c.cancelled) << c.what;
    EXPECT_EQ(beeps, c.beeps) << c.what;
  }
}

// ---- the commands -------------------------------------------------------------------------

// The display classes the tests use.
enum class Display { kVga, kEga, kMono };

class ScreenConfig : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    saved_ = run;
    keyboardUseSource(&kScriptSource);
    scriptKeysClear();
    installBuiltInCommands();
    resetScreenConfig();
    resetWindowStack();
    resetPanel();
    appSettings = defaultSettings();
    useDisplay(Display::kVga);
    clearLastMessageShown();
    soundLogReset();
  }
  void TearDown() override {
    scriptKeysClear();
    setMousePresent(false);
    clearMouseEvents();
    menuHooks.keysUsedUp = nullptr;
    pointerState = PointerState{};
    saveCalls = kSystemSaveCalls;
    run = saved_;
    StoreFixture::TearDown();
  }

  // The display class and the colour set the start-up picks for it.
  static void useDisplay(Display d) {
    run.isVga = d == Display::kVga;
    run.isEga = d == Display::kEga;
    run.isColour = d != Display::kMono;
    run.isMono = d == Display::kMono;
    screenLayout.adapter = d == Display::kVga ? DisplayAdapter::VGA : d == Display::kEga ? DisplayAdapter::EGA
                                                                                        : DisplayAdapter::MDA;
    setTextRows(25);
    run.colourSet = chosenColourSet(appSettings, run.isMono);
    activateColourSet(appSettings, run.colourSet);
  }
  static void type(const std::string& keys) {
    std::vector<BiosKey> bios;
    std::string error;
    ASSERT_TRUE(keyScriptToBios(keys, &bios, &error)) << error;
    scriptKeysAppend(bios);
  }
  static int command(int number, const std::string& keys = "") {
    scriptKeysClear();
    type(keys);
    return runBuiltInCommand(number);
  }
  static std::vector<uint8_t> active() { return std::vector<uint8_t>(colourTable.entry, colourTable.entry + kColourEntries); }
  static std::vector<uint8_t> stored(ColourSet set) { return colourSet(appSettings, set); }
  std::string file(const char* name) const { return dir_ + "/" + name; }
  static void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::vector<uint8_t> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  RunState saved_;
};

TEST_F(ScreenConfig, ColourSetsFollowTheDisplay) {
  struct Case {
    const char* what;
    Display display;
    int number;
    bool refused;
    ColourSet active;
  };
  const Case cases[] = {
      {"alternative on colour", Display::kVga, 3040, false, ColourSet::kAlternative},
      {"normal on colour", Display::kEga, 3041, false, ColourSet::kNormal},
      {"mono refused on colour", Display::kVga, 3042, true, ColourSet::kNormal},
      {"alternative refused on mono", Display::kMono, 3040, true, ColourSet::kMono},
      {"normal refused on mono", Display::kMono, 3041, true, ColourSet::kMono},
      {"mono on mono", Display::kMono, 3042, false, ColourSet::kMono},
  };
  for (const Case& c : cases) {
    appSettings = defaultSettings();
    useDisplay(c.display);
    resetScreenConfig();
    // The active table starts from another set, so that a refusal shows.
    colourTable.entry[0] = 0x42;
    soundLogReset();
    EXPECT_EQ(command(c.number), kResultStay) << c.what;
    EXPECT_EQ(soundLog().tones, c.refused ? 1 : 0) << c.what;
    if (c.refused) {
      EXPECT_EQ(colourTable.entry[0], 0x42) << c.what;
      EXPECT_EQ(screenConfig.lastSetCommand, 0) << c.what;
    } else {
      EXPECT_EQ(active(), stored(c.active)) << c.what;
      EXPECT_EQ(run.colourSet, c.active) << c.what;
      EXPECT_EQ(screenConfig.lastSetCommand, c.number) << c.what;
    }
  }
  // 3040 and 3041 switch the alternative-colour setting.
  appSettings = defaultSettings();
  useDisplay(Display::kVga);
  command(3040);
  EXPECT_TRUE(alternativeColourOn(appSettings));
  command(3041);
  EXPECT_FALSE(alternativeColourOn(appSettings));
}

TEST_F(ScreenConfig, AnEditSetsBackgroundAndForegroundAndGoesIntoTheNamedSet) {
  struct Case {
    const char* what;
    std::vector<int> before;   // commands run first (3040..3042)
    int number;
    const char* keys;
    int entry;
    uint8_t start, attribute;
    int result;
    ColourSet changedSet;      // the stored set that takes the edit
    bool setChanged;
  };
  const Case cases[] = {
      {"Esc twice keeps the colours, the blink bit goes", {}, 3058, "{ESC}{ESC}", 14, 0x9E, 0x1E, kResultStay,
       ColourSet::kNormal, false},
      {"1, then 1 then 5: white on blue", {3041}, 3054, "1~15~", 0, 0x07, 0x1F, kResultBack, ColourSet::kNormal, true},
      {"9 picks colour 9 in the foreground", {3040}, 3055, "{ESC}9~", 1, 0x1F, 0x19, kResultBack,
       ColourSet::kAlternative, true},
      {"the background has 8: a 9 gives 7", {}, 3061, "9~0~", 12, 0x70, 0x70, kResultBack, ColourSet::kNormal, false},
      {"arrows and wrapping", {3041}, 3085, "{UP}~{DOWN}{DOWN}~", 31, 0x00, 0x72, kResultBack, ColourSet::kNormal,
       true},
      {"the last entry command", {}, 3074, "4~{END}~", 11, 0x07, 0x4F, kResultStay, ColourSet::kNormal, false},
  };
  for (const Case& c : cases) {
    appSettings = defaultSettings();
    useDisplay(Display::kVga);
    resetScreenConfig();
    for (int n : c.before) command(n);
    std::vector<uint8_t> sets[3] = {stored(ColourSet::kAlternative), stored(ColourSet::kNormal), stored(ColourSet::kMono)};
    setColourEntry(c.entry, c.start);
    EXPECT_EQ(command(c.number, c.keys), c.result) << c.what;
    EXPECT_EQ(colourAttribute(c.entry), c.attribute) << c.what;
    EXPECT_EQ(screenConfig.lastEntry, c.entry) << c.what;
    for (ColourSet s : {ColourSet::kAlternative, ColourSet::kNormal, ColourSet::kMono}) {
      std::vector<uint8_t> expected = sets[int(s)];
      if (c.setChanged && s == c.changedSet) expected = active();
      EXPECT_EQ(stored(s), expected) << c.what << ", set " << int(s);
    }
    EXPECT_EQ(openBoxCount(), 0) << c.what;
  }
}

TEST_F(ScreenConfig, Entry3086TogglesTheBlinkBitOfTheEntryEditedLast) {
  EXPECT_EQ(command(3086), kResultBackTwo);   // nothing edited yet: a beep
  EXPECT_EQ(soundLog().tones, 1);
  command(3041);
  command(3056, "1~7~");
  EXPECT_EQ(colourAttribute(2), 0x17);
  EXPECT_EQ(command(3086), kResultBackTwo);
  EXPECT_EQ(colourAttribute(2), 0x97);
  EXPECT_EQ(stored(ColourSet::kNormal)[2], 0x97);
  command(3086);
  EXPECT_EQ(colourAttribute(2), 0x17);
  EXPECT_EQ(command(3087), kResultBackTwo);
}

// The choosers' box on the screen, looked at when the keys run out inside it.
struct Seen {
  std::vector<std::string> rows;
  std::vector<uint8_t> sampleAttributes;   // the first "X" of each line
  std::string prompt;
};
std::vector<Seen> g_seen;   // one for each chooser the keys ran out in

void lookAtChooser() {
  ChooserBox box = chooserBoxPlace();
  g_seen.emplace_back();
  Seen& seen = g_seen.back();
  for (int r = box.y; r < box.y + 18 && r < screenRows(); ++r) {
    std::string row;
    for (int c = box.x; c < box.x + box.width; ++c) row += char(screenCell(r, c).ch);
    seen.rows.push_back(row);
    if (screenCell(r, box.x + 4).ch == 'X') seen.sampleAttributes.push_back(screenCell(r, box.x + 4).attr);
  }
  seen.prompt = screenRowText(1);
}

TEST_F(ScreenConfig, TheChoosersBoxesAndTheirSamples) {
  menuHooks.keysUsedUp = lookAtChooser;
  setPanelMessageLookup([](int n) { return n == kMsgChooseBackground ? std::string("Background?") : std::string("Fore?"); });
  ChooserBox box = chooserBoxPlace();
  EXPECT_EQ(box.x, 65);   // screen columns 66 to 77
  EXPECT_EQ(box.width, 12);
  EXPECT_EQ(box.y, screenLayout.worksheet.top);

  setColourEntry(0, 0x17);
  g_seen.clear();
  command(3054, "");   // the keys run out in the background chooser, then in the foreground one
  ASSERT_EQ(g_seen.size(), 2u);
  const Seen& back = g_seen[0];
  ASSERT_EQ(back.rows.size(), 18u);
  EXPECT_EQ(back.prompt, "Background?");
  EXPECT_EQ(back.rows[0], "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(back.rows[1], "\xB3 0 XXXXXX \xB3");
  EXPECT_EQ(back.rows[8], "\xB3 7 XXXXXX \xB3");
  EXPECT_EQ(back.rows[9], "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  EXPECT_EQ(back.sampleAttributes, (std::vector<uint8_t>{0x0F, 0x1F, 0x2F, 0x3F, 0x4F, 0x5F, 0x6F, 0x7F}));

  g_seen.clear();
  command(3054, "3~");   // the keys run out in the foreground chooser, on cyan
  ASSERT_EQ(g_seen.size(), 1u);
  const Seen& fore = g_seen[0];
  EXPECT_EQ(fore.prompt, "Fore?");
  EXPECT_EQ(fore.rows[16], "\xB3" "15 XXXXXX \xB3");
  EXPECT_EQ(fore.rows[17], "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
  ASSERT_EQ(fore.sampleAttributes.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(fore.sampleAttributes[size_t(i)], 0x30 | i) << i;
  // Esc in the foreground kept entry 0's 7: the entry is cyan and white.
  EXPECT_EQ(colourAttribute(0), 0x37);
  EXPECT_EQ(openBoxCount(), 0);

  // A monochrome display: white on white would show nothing.
  useDisplay(Display::kMono);
  g_seen.clear();
  command(3054, "");
  ASSERT_FALSE(g_seen.empty());
  ASSERT_EQ(g_seen[0].sampleAttributes.size(), 8u);
  EXPECT_EQ(g_seen[0].sampleAttributes[7], 0x78);
  setPanelMessageLookup(nullptr);
}

TEST_F(ScreenConfig, AClickSelectsAColourAndASecondClickChoosesIt) {
  setMousePresent(true);
  ChooserBox box = chooserBoxPlace();
  // Screen positions of the mouse count from 1: the line of colour 4, and
  // one on the box's frame.
  MouseEvent press{box.x + 3, box.y + 1 + 4 + 1, kMouseLeft, kMouseLeft, true};
  MouseEvent release{box.x + 3, box.y + 1 + 4 + 1, 0, kMouseLeft, false};
  MouseEvent frame{box.x + 1, box.y + 1 + 2 + 1, kMouseLeft, kMouseLeft, true};
  for (const MouseEvent& e : {frame, release, press, release, press, release}) queueMouseEvent(e);
  setColourEntry(0, 0x17);
  soundLogReset();
  command(3054, "{ESC}");   // the foreground keeps its 7
  EXPECT_EQ(colourAttribute(0), 0x47);
  EXPECT_EQ(soundLog().tones, 1);   // the click on the frame
}

TEST_F(ScreenConfig, ColourFilesCarryTheThreeStoredSets) {
  command(3041);
  command(3054, "4~14~");   // yellow on red into the normal set
  ASSERT_EQ(command(3044, file("MINE") + "~"), kResultBack);
  std::vector<uint8_t> bytes = read(file("MINE.VID"));
  ColourFileImage image{};
  ASSERT_TRUE(decodeColourFile(bytes.data(), bytes.size(), &image));
  EXPECT_EQ(image, colourFileImageOf(appSettings));
  EXPECT_EQ(image[kColourSetBytes], 0x4E);   // the normal set's entry 0

  // Loaded into fresh settings: the active table was the normal set, so
  // it stays the normal set.
  appSettings = defaultSettings();
  useDisplay(Display::kVga);
  EXPECT_EQ(command(3043, file("MINE.VID") + "~"), kResultBack);
  EXPECT_EQ(colourFileImageOf(appSettings), image);
  EXPECT_EQ(colourAttribute(0), 0x4E);
  EXPECT_EQ(run.colourSet, ColourSet::kNormal);

  // An active table that is not the normal set takes the alternative set.
  appSettings = defaultSettings();
  useDisplay(Display::kVga);
  setColourEntry(5, 0x11);
  command(3043, file("MINE.VID") + "~");
  EXPECT_EQ(active(), stored(ColourSet::kAlternative));
  // A monochrome display always takes the monochrome set.
  appSettings = defaultSettings();
  useDisplay(Display::kMono);
  command(3043, file("MINE.VID") + "~");
  EXPECT_EQ(active(), stored(ColourSet::kMono));

  // No file chosen: the menu stays.
  EXPECT_EQ(command(3043, "{ESC}"), kResultStay);
  EXPECT_EQ(command(3044, "{ESC}"), kResultStay);
}

TEST_F(ScreenConfig, ADamagedOrShortColourFileChangesNothing) {
  std::vector<uint8_t> whole = encodeColourFile(colourFileImageOf(appSettings));
  std::vector<uint8_t> shortStream;
  std::vector<uint8_t> half(kColourFileBytes / 2, 0x17);
  lzwWriteStream(vectorSink(&shortStream), half.data(), half.size());
  std::vector<uint8_t> garbage = whole;
  garbage[3] ^= 0xFF;
  const std::vector<uint8_t> files[] = {
      {},
      std::vector<uint8_t>(whole.begin(), whole.begin() + long(whole.size() / 2)),
      shortStream,
      garbage,
      {'n', 'o', 't', ' ', 'a', ' ', 'c', 'o', 'l', 'o', 'u', 'r', ' ', 'f', 'i', 'l', 'e'},
  };
  for (const std::vector<uint8_t>& f : files) {
    write(file("BAD.VID"), f);
    std::vector<uint8_t> settingsBefore = appSettings.bytes, tableBefore = active();
    clearLastMessageShown();
    EXPECT_EQ(command(3043, file("BAD.VID") + "~"), kResultBack);
    EXPECT_EQ(lastMessageShown(), "File seek error: " + file("BAD.VID")) << f.size() << " bytes";
    EXPECT_EQ(appSettings.bytes, settingsBefore);
    EXPECT_EQ(active(), tableBefore);
  }
  clearLastMessageShown();
  command(3043, file("NONE.VID") + "~");
  EXPECT_EQ(lastMessageShown(), "Can't open file: " + file("NONE.VID"));
}

long failingWrite(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

TEST_F(ScreenConfig, AFailedColourFileSaveLeavesTheOldFile) {
  write(file("OLD.VID"), {1, 2, 3});
  saveCalls.write = failingWrite;
  EXPECT_EQ(command(3044, file("OLD.VID") + "~"), kResultBack);
  saveCalls = kSystemSaveCalls;
  EXPECT_EQ(read(file("OLD.VID")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_NE(lastMessageShown().find("File seek error: "), std::string::npos) << lastMessageShown();
  EXPECT_NE(lastMessageShown().find("the disk is full"), std::string::npos) << lastMessageShown();
}

TEST_F(ScreenConfig, ScreenLinesByDisplayClass) {
  struct Case {
    Display display;
    int number, result, rows;
  };
  const Case cases[] = {
      {Display::kVga, 3049, kResultBack, 50}, {Display::kVga, 3048, kResultBack, 43},
      {Display::kEga, 3048, kResultBack, 43}, {Display::kEga, 3049, kResultStay, 25},
      {Display::kMono, 3048, kResultStay, 25}, {Display::kEga, 3047, kResultBack, 25},
  };
  for (const Case& c : cases) {
    appSettings = defaultSettings();
    useDisplay(c.display);
    soundLogReset();
    EXPECT_EQ(command(c.number), c.result) << c.number;
    EXPECT_EQ(screenRows(), c.rows) << c.number;
    EXPECT_EQ(screenLayout.bottomLine.top, c.rows - 1) << c.number;
    // A refusal beeps before its message; a change is kept in the settings.
    if (c.result == kResultStay) {
      EXPECT_GE(soundLog().tones, 1) << c.number;
    }
    EXPECT_EQ(screenLineSetting(appSettings), c.rows - 1) << c.number;
  }
}

TEST_F(ScreenConfig, TheMouseSettingAndTheArrowPanel) {
  setMousePresent(true);
  EXPECT_EQ(command(3045, "{ESC}"), kResultStay);
  EXPECT_TRUE(mousePresent());
  // Out of range, then not a number, then a delay.
  soundLogReset();
  EXPECT_EQ(command(3045, "{BS}501~{BS}x~{BS}20~"), kResultStay);
  EXPECT_EQ(soundLog().tones, 2);
  EXPECT_EQ(pointerState.mouseDelayTicks, 20);
  EXPECT_TRUE(panelState.mousePresent);

  // The arrow panel: four arrows and "?" in column 79 of rows 4 to 8.
  EXPECT_EQ(command(3046), kResultBack);
  EXPECT_TRUE(panelState.mouseButtons);
  const uint8_t arrows[] = {17, 16, 30, 31, '?'};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(screenCell(3 + i, 78).ch, arrows[i]) << i;

  // -1 turns the mouse off (and the arrows with it); a delay turns it on.
  command(3045, "{BS}{BS}-1~");
  EXPECT_FALSE(mousePresent());
  EXPECT_FALSE(panelState.mousePresent);
  EXPECT_NE(screenCell(3, 78).ch, 17);
  command(3045, "{BS}{BS}0~");
  EXPECT_TRUE(mousePresent());
  EXPECT_EQ(pointerState.mouseDelayTicks, 0);
  EXPECT_EQ(command(3046), kResultBack);
  EXPECT_FALSE(panelState.mouseButtons);
}

TEST(ScreenConfigTable, EveryNumberHasItsEntryOrNone) {
  EXPECT_EQ(colourEntryOfCommand(3053), -1);
  EXPECT_EQ(colourEntryOfCommand(3086), -1);
  std::vector<int> seen(kColourEntries, 0);
  for (int n = 3054; n <= 3085; ++n) ++seen[size_t(colourEntryOfCommand(n))];
  // Entries 0 to 31 once each; 32 and 33 have no command.
  for (int e = 0; e < kColourEntries; ++e) EXPECT_EQ(seen[size_t(e)], e < 32 ? 1 : 0) << e;
  installBuiltInCommands();
  for (int n = 3040; n <= 3087; ++n) EXPECT_TRUE(builtInCommandExists(n)) << n;
}

}  // namespace
