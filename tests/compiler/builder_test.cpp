// The application builder: the file's frame and section order, the store
// directory it computes, the descriptions it refuses, and the older stream
// form that the loader still reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.h"
#include "compiler/menutree.h"

namespace apptest {
namespace {

// Uses a non-fatal check because a fatal one is not allowed in a function that returns a value.
// After a failed build the callers still receive the result, possibly empty, and go on to read
// from it.
BuiltApplication buildOrFail(const ApplicationDescription& d) {
  BuiltApplication b;
  std::string error;
  EXPECT_TRUE(buildApplication(d, &b, &error)) << error;
  return b;
}

TEST(Builder, SectionsFollowEachOtherInTheOrderTheEngineSavesThem) {
  ApplicationDescription d = sampleApplication();
  // With a prefix, positions in the file and offsets from the base differ by 100, so mixing them
  // up fails the checks below.
  d.executablePrefix.assign(100, 0x4D);
  std::vector<uint8_t> file = buildOrFail(d).file;
  const size_t base = 100;
  AppDirectory dir = unpackDirectory(file.data() + base);
  EXPECT_EQ(dir.addInOffset, static_cast<int32_t>(base + kDirectoryBytes)) << "a file position, not B-relative";
  // The add-in offset is turned into a distance from the base to be comparable with the others.
  // The first entry is one less than the directory's size because the comparison is strict and the
  // add-in names start exactly at the directory's end.
  const int32_t order[] = {kDirectoryBytes - 1, dir.addInOffset - static_cast<int32_t>(base), dir.formulaOffset,
                           dir.titleOffset,     dir.storeOffset,  dir.settingsOffset,
                           dir.menuOffset,      dir.menuStateOffset};
  for (size_t i = 1; i < std::size(order); ++i) EXPECT_LT(order[i - 1], order[i]) << i;
  EXPECT_EQ(getInt16(file.data() + base + dir.settingsOffset), kSettingsBlockBytes);
  // The index counts from 0, so 6 stands for seven menu items.
  EXPECT_EQ(getInt16(file.data() + base + dir.menuOffset), 6) << "the last menu item index";
  // No base is added here, unlike in the two reads above, because this offset already is a
  // position in the file.
  EXPECT_EQ(getInt16(file.data() + dir.addInOffset), 2) << "two add-in names";
  EXPECT_EQ(getUint32(file.data() + file.size() - 4), kApplicationMagic);
  EXPECT_EQ(getInt32(file.data() + file.size() - 8) + 7, static_cast<long long>(file.size() - base));
}

TEST(Builder, TheCompanionFormKeepsOnlyTheNameInTheApplicationFile) {
  ApplicationDescription d = sampleApplication();
  d.companion = true;
  d.companionName = "COMMON.CMP";
  BuiltApplication b = buildOrFail(d);
  AppDirectory dir = unpackDirectory(b.file.data());
  EXPECT_EQ(dir.settingsOffset, 0);
  EXPECT_EQ(dir.menuStateOffset, 0);
  // The name's length comes first, 10 for COMMON.CMP, and its characters start two bytes later.
  EXPECT_EQ(getInt16(b.file.data() + dir.menuOffset), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.file.data() + dir.menuOffset + 2), 10), "COMMON.CMP");
  const std::vector<uint8_t>& c = b.companionFile;
  EXPECT_EQ(getUint32(c.data() + c.size() - 4), kCompanionMagic);
  EXPECT_EQ(getInt32(c.data()), kCompanionHeaderBytes) << "the settings block follows the header";
  EXPECT_EQ(getInt16(c.data() + kCompanionHeaderBytes), kSettingsBlockBytes);
  EXPECT_GT(getInt32(c.data() + 8), getInt32(c.data() + 4));
}

// The directory the builder computes is the one a store would have: each
// column starts where the records of the columns before it end, across
// page boundaries.
class BuilderStore : public AppFileTest {};

TEST_F(BuilderStore, TheDirectoryCountsTheRecordsOfEveryColumnAcrossPages) {
  ApplicationDescription d;
  for (int row = 1; row <= 1500; ++row) d.cells.push_back(realCell(1, row));
  for (int row = 1; row <= 1400; ++row) d.cells.push_back(longCell(3, row));
  d.cells.push_back(plainLabelCell(700, 1, "table"));
  load(d);
  // The 1500 records of column 1 take slots 0 to 1499. Column 2 is empty and so shares its start,
  // 1500, with column 3, whose 1400 records end at slot 2899. Columns 4 to 700 all start at 2900;
  // the single record of column 700 sits there, which puts column 701 and the end of the store at
  // 2901.
  EXPECT_EQ(columnStartSlot(1), 0);
  EXPECT_EQ(columnStartSlot(2), 1500);
  EXPECT_EQ(columnStartSlot(3), 1500);
  EXPECT_EQ(columnStartSlot(4), 2900);
  EXPECT_EQ(columnStartSlot(701), 2901);
  EXPECT_EQ(storeEndSlot(), 2901);
  EXPECT_TRUE(findCell(1, 1400));
  EXPECT_TRUE(findCell(3, 1400));
  EXPECT_FALSE(findCell(2, 1));
  ASSERT_TRUE(findCell(700, 1));
  // The lookup leaves the page of the found record current, so this shows that slot 2900 was
  // reached beyond the earlier pages.
  EXPECT_EQ(store.currentPage, 2);
}

TEST_F(BuilderStore, StreamsWithoutTheEndCodeLoadAlike) {
  ApplicationDescription d = sampleApplication();
  load(d);
  // Taken before the store is emptied, as the reference for both loads that follow.
  std::vector<StoredRecord> withEndCodes = storeContents();
  freshStore();
  d.endCodes = false;
  load(d, "OLD.OVR");
  EXPECT_EQ(storeContents(), withEndCodes);
  // Formulas, menu and title screen are not in the store's contents, so each gets a check of its
  // own.
  EXPECT_EQ(formulaList.records.size(), 3u);
  EXPECT_EQ(menuResource.items[3].showClass, 3);
  EXPECT_EQ(titleScreen.lines[2], "  (c) nobody");
  // A save writes the streams with their end codes; they load again.
  ASSERT_TRUE(saveApplication()) << lastShown();
  freshStore();
  ASSERT_EQ(openAndLoad(path("OLD.OVR")), AppResult::kOk) << lastShown();
  // The first comparison included the pointer stops, but a save drops them, so they are cleared
  // from the reference before it is compared with the saved file.
  for (auto& r : withEndCodes) r.header &= static_cast<uint16_t>(~kPointerStopMark);
  EXPECT_EQ(storeContents(), withEndCodes);
}

// One change that makes a valid description unacceptable. The change is a plain function pointer,
// so the lambdas in the table cannot capture anything.
struct Refusal {
  const char* what;
  void (*change)(ApplicationDescription& d);
  const char* error;   // part of the description of the problem
};

// Several cases depend on what the sample already holds: a record at column 1, row 1, a run in
// column 2 that covers row 3, the range name Sales and message 400. Changing the sample can break
// them. The numeric cases lie one past a limit, such as 243 characters where 242 fit or 257 styles
// where 256 do.
TEST(Builder, DescriptionsThatNoFileCanHoldAreRefused) {
  const Refusal cases[] = {
      {"two records for a cell", [](auto& d) { d.cells.push_back(realCell(1, 1)); }, "given twice"},
      {"a record inside a run", [](auto& d) { d.cells.push_back(realCell(2, 3)); }, "inside a run"},
      {"a run of one row", [](auto& d) { d.cells.push_back(labelRunCell(9, 1, 1, "x")); }, "two rows"},
      {"a help table record", [](auto& d) { d.cells.push_back(plainLabelCell(257, 1, "x")); }, "help tables"},
      {"a record past the store", [](auto& d) { d.cells.push_back(realCell(799, 1)); }, "outside the store"},
      {"row 0", [](auto& d) { d.cells.push_back(realCell(4, 0)); }, "outside the store"},
      {"a cell in the name table", [](auto& d) { d.cells.push_back(plainLabelCell(798, 9, "x")); }, "name table"},
      {"a range name twice", [](auto& d) { d.rangeNames.push_back({"Sales", CellRange{1, 1, 1, 1}}); }, "twice"},
      {"a message of 81 characters", [](auto& d) { d.messages.push_back({500, std::string(81, 'x'), false}); },
       "too long"},
      {"a message number twice", [](auto& d) { d.messages.push_back({400, "again", true}); }, "twice"},
      {"an add-in numbered 155", [](auto& d) { d.addIns.push_back({155, "@LOW"}); }, "156..255"},
      {"a zero label of 243 characters", [](auto& d) { d.layoutTexts.zeroLabel.assign(243, 'z'); }, "242"},
      {"257 styles", [](auto& d) { d.styles.resize(257); }, "256 styles"},
      {"a formula in column 257", [](auto& d) { d.formulas.push_back({257, 1, {}}); }, "formula"},
      {"a companion without a name", [](auto& d) { d.companion = true; }, "companion"},
      {"a layout base of the wrong size", [](auto& d) { d.layoutBase.assign(100, 0); }, "6510"},
  };
  for (const auto& c : cases) {
    // Every case starts from a new sample, so only its own change can be the reason for the
    // refusal.
    ApplicationDescription d = sampleApplication();
    c.change(d);
    BuiltApplication b;
    std::string error;
    EXPECT_FALSE(buildApplication(d, &b, &error)) << c.what;
    // Looking for part of the error text makes sure that the description was refused for the
    // intended reason and not for another one.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
  }
}

// Seeds for the loader's fuzz target, written when TALYX_FUZZ_CORPUS names
// the fuzz smoke run's corpus directory (one directory per target in it).
TEST(Builder, FuzzSeedsAreWrittenOnRequest) {
  const char* root = std::getenv("TALYX_FUZZ_CORPUS");
  // An empty variable counts as unset; otherwise the directories would be created directly under
  // the root of the file system.
  if (root == nullptr || *root == '\0') GTEST_SKIP() << "TALYX_FUZZ_CORPUS is not set";
  // The engine's loader and the dump's reader take the same files.
  const std::string dirs[] = {std::string(root) + "/appfile_fuzz", std::string(root) + "/appread_fuzz"};
  for (const std::string& dir : dirs) std::filesystem::create_directories(dir);
  std::vector<std::pair<std::string, ApplicationDescription>> seeds;
  seeds.emplace_back("sample", sampleApplication());
  // An application with nothing in it has to build as well, since a failed build ends the test
  // below.
  seeds.emplace_back("empty", ApplicationDescription{});
  ApplicationDescription old = sampleApplication();
  old.endCodes = false;
  seeds.emplace_back("old-streams", old);
  ApplicationDescription bound = sampleApplication();
  // The prefix moves the base to 64, so this seed leads the loader through finding the base from
  // the trailer.
  bound.executablePrefix.assign(64, 0x90);
  seeds.emplace_back("bound", bound);
  ApplicationDescription many;
  // The rows take turns among three columns: row 1 goes to column 2, row 2 to column 3 and row 3
  // to column 1. Column 1 gets 466 records and the other two 467 each.
  for (int row = 1; row <= 1400; ++row) many.cells.push_back(plainLabelCell(1 + row % 3, row, "cell " + std::to_string(row)));
  seeds.emplace_back("pages", many);
  // A menu with a dialog of many control types, so that the target has
  // dialogs to open.
  ApplicationDescription dialogs = sampleApplication();
  {
    // Position and width are cut to one byte, so the arguments have to stay between 0 and 255.
    auto control = [](int16_t type, const char* name, int y, int16_t variable, int width) {
      MenuTreeItem c;
      c.kind = MenuItemKind::kControl;
      c.recordType = type;
      c.name = name;
      c.x = 12;
      c.y = uint8_t(y);
      c.value = variable;
      c.width = uint8_t(width);
      return c;
    };
    MenuTreeItem box;
    box.kind = MenuItemKind::kDialog;
    box.name = "&Dialog";
    box.x = 10;
    box.y = 4;
    box.width = 50;
    box.height = 14;
    // Variable 259 is shared by three of these controls, the two of type 12 and the one of type
    // 22; giving them separate variables would change what the seed covers.
    box.items = {control(16, "&Text", 5, 256, 10), control(18, "&Number", 6, 257, 4),
                 control(19, "&Real", 7, 258, 8),  control(12, "&One", 8, 259, 1),
                 control(12, "T&wo", 9, 259, 2),   control(14, "&Check", 10, 260, 3),
                 control(22, "Chosen", 11, 259, 0), control(23, "", 12, 0, 20)};
    // The control is picked by its position, here the one of type 19, so reordering the list above
    // moves the callback to another control.
    box.items[2].callback = 1;
    MenuTreeItem group = control(3, "&Group", 13, 0, 0);
    // The group gets its item before it is added to the box, because push_back stores a copy that
    // later changes to the group would not reach.
    group.items = {control(17, "", 14, 261, 6)};
    box.items.push_back(group);
    MenuTreeItem quit;
    quit.name = "&Quit";
    quit.command = 1138;
    std::string error;
    // The records and the text pool are filled by the same call, and this has to happen before the
    // description is copied into the list of seeds.
    ASSERT_TRUE(menuRecordsFromTree({box, quit}, &dialogs.menuRecords, &dialogs.textPool, &error)) << error;
  }
  seeds.emplace_back("dialogs", dialogs);
  for (const auto& [name, d] : seeds) {
    BuiltApplication b;
    std::string error;
    ASSERT_TRUE(buildApplication(d, &b, &error)) << error;
    // The seed's name is the only part that tells the files in a directory apart, so two seeds
    // with the same name would end up in one file.
    for (const std::string& dir : dirs) writeBytes(dir + "/appfile-" + name, b.file);
  }
}

}  // namespace
}  // namespace apptest
