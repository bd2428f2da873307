// Damaged application files: cut short, with bytes changed, or with counts
// and lengths that promise more than the file holds. Each gives a message
// and a clean failure; the engine's own entries then end it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>

#include "app_fixture.h"
#include "codec/lzw.h"

namespace apptest {
namespace {

class Damage : public AppFileTest {
 protected:
  // Loads the bytes as an application file; true when it loaded. A
  // failure must have shown a message.
  bool tryLoad(const std::vector<uint8_t>& bytes, const std::string& what) {
    std::string p = path("DAMAGED.OVR");
    writeBytes(p, bytes);
    shownMessages().clear();
    freshStore();
    AppResult r = openAndLoad(p);
    closeApplication();
    if (r != AppResult::kOk) {
      EXPECT_FALSE(shownMessages().empty()) << what << ": a failure without a message";
    }
    return r == AppResult::kOk;
  }

  static std::vector<uint8_t> built(const ApplicationDescription& d) {
    BuiltApplication b;
    std::string error;
    EXPECT_TRUE(buildApplication(d, &b, &error)) << error;
    return b.file;
  }
};

// The first `keep` bytes of the file with a new trailer, so that the base
// and the directory are still found and the offsets point past the cut.
std::vector<uint8_t> cutWithTrailer(const std::vector<uint8_t>& file, size_t keep) {
  std::vector<uint8_t> out(file.begin(), file.begin() + static_cast<long>(keep));
  appendInt32(out, static_cast<int32_t>(keep + 1));   // B stays 0
  appendInt32(out, static_cast<int32_t>(kApplicationMagic));
  return out;
}

// Where each section starts and its stream ends, for the sample.
std::set<size_t> sectionBoundaries(const std::vector<uint8_t>& file) {
  AppDirectory d = unpackDirectory(file.data());
  std::set<size_t> at = {0,
                         kDirectoryBytes,
                         static_cast<size_t>(d.addInOffset),
                         static_cast<size_t>(d.formulaOffset),
                         static_cast<size_t>(d.titleOffset),
                         static_cast<size_t>(d.storeOffset),
                         static_cast<size_t>(d.settingsOffset),
                         static_cast<size_t>(d.settingsOffset) + 2,
                         static_cast<size_t>(d.menuOffset),
                         static_cast<size_t>(d.menuOffset) + kMenuSectionHeaderBytes,
                         static_cast<size_t>(d.menuStateOffset),
                         file.size() - kTrailerBytes};
  // The stream ends inside the sections: each stream fills whole groups
  // ending in 0xFF, so the byte after an 0xFF on a group boundary may
  // start the next one.
  for (size_t i = kLzwGroupBytes; i < file.size(); i += 1)
    if (file[i - 1] == 0xFF && (i - d.storeOffset) % kLzwGroupBytes == 0 && i > static_cast<size_t>(d.storeOffset) &&
        i < static_cast<size_t>(d.settingsOffset))
      at.insert(i);
  return at;
}

TEST_F(Damage, AFileCutAtAnySectionBoundaryFailsWithAMessage) {
  std::vector<uint8_t> file = built(sampleApplication());
  size_t end = file.size() - kTrailerBytes;
  for (size_t keep : sectionBoundaries(file)) {
    bool loaded = tryLoad(cutWithTrailer(file, keep), "cut at " + std::to_string(keep));
    EXPECT_EQ(loaded, keep >= end) << "cut at " << keep;
  }
}

TEST_F(Damage, AFileCutAnywhereFailsWithAMessage) {
  std::vector<uint8_t> file = built(sampleApplication());
  size_t end = file.size() - kTrailerBytes;
  for (size_t keep = 0; keep < end; keep += 13) {
    bool loaded = tryLoad(cutWithTrailer(file, keep), "cut at " + std::to_string(keep));
    // Only the end of the last stream may go unnoticed: its end code and
    // padding, up to two groups, carry no data.
    if (keep + 2 * kLzwGroupBytes < end) {
      EXPECT_FALSE(loaded) << "cut at " << keep;
    }
  }
  for (size_t keep : {size_t{0}, size_t{7}, end / 2, end + 7}) {
    std::vector<uint8_t> raw(file.begin(), file.begin() + static_cast<long>(keep));
    EXPECT_FALSE(tryLoad(raw, "raw cut")) << keep;
    EXPECT_EQ(lastShown(), "Found Improper Version of " + path("DAMAGED.OVR"));
  }
}

TEST_F(Damage, ChangedBytesNeverCrash) {
  std::vector<uint8_t> file = built(sampleApplication());
  for (size_t at = 0; at + kTrailerBytes < file.size(); at += 7) {
    for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      std::vector<uint8_t> bad = file;
      bad[at] ^= mask;
      tryLoad(bad, "byte " + std::to_string(at));
    }
  }
}

// Counts and lengths are checked against the file before anything is
// made for them.
struct CountCase {
  const char* what;
  size_t (*where)(const AppDirectory& d);
  int16_t value;
};

TEST_F(Damage, CountsBeyondTheFileAreRefused) {
  const CountCase cases[] = {
      {"message count", [](const AppDirectory& d) { return static_cast<size_t>(d.menuOffset) + 4; }, 32767},
      {"other message count", [](const AppDirectory& d) { return static_cast<size_t>(d.menuOffset) + 6; }, 32767},
      {"negative menu count", [](const AppDirectory& d) { return static_cast<size_t>(d.menuOffset); }, -2},
      {"menu records", [](const AppDirectory& d) { return static_cast<size_t>(d.menuOffset); }, 32767},
      {"text pool", [](const AppDirectory& d) { return static_cast<size_t>(d.menuOffset) + 2; }, 32767},
      {"add-in count", [](const AppDirectory& d) { return static_cast<size_t>(d.addInOffset); }, 32767},
      {"negative add-in count", [](const AppDirectory& d) { return static_cast<size_t>(d.addInOffset); }, -1},
      {"settings length", [](const AppDirectory& d) { return static_cast<size_t>(d.settingsOffset); }, 30000},
      {"short settings", [](const AppDirectory& d) { return static_cast<size_t>(d.settingsOffset); }, 1},
  };
  std::vector<uint8_t> file = built(sampleApplication());
  AppDirectory d = unpackDirectory(file.data());
  for (const auto& c : cases) {
    std::vector<uint8_t> bad = file;
    setInt16(bad.data() + c.where(d), c.value);
    EXPECT_FALSE(tryLoad(bad, c.what)) << c.what;
    EXPECT_EQ(lastShown(), "Not a valid input file: " + path("DAMAGED.OVR")) << c.what;
  }
}

// The sample with its worksheet structure replaced by other streams.
std::vector<uint8_t> withWorksheet(const std::vector<uint8_t>& file, const std::vector<uint8_t>& worksheet) {
  AppDirectory d = unpackDirectory(file.data());
  std::vector<uint8_t> out(file.begin(), file.begin() + d.storeOffset);
  out.insert(out.end(), worksheet.begin(), worksheet.end());
  int32_t moved = static_cast<int32_t>(out.size()) - d.settingsOffset;
  out.insert(out.end(), file.begin() + d.settingsOffset, file.end() - kTrailerBytes);
  d.settingsOffset += moved;
  d.menuOffset += moved;
  d.menuStateOffset += moved;
  packDirectory(d, out.data());
  appendInt32(out, static_cast<int32_t>(out.size() + 1));
  appendInt32(out, static_cast<int32_t>(kApplicationMagic));
  return out;
}

std::vector<uint8_t> layoutStream(int32_t endSlot) {
  std::vector<uint8_t> block(kLayoutBlockBytes, 0);
  for (int c = kEndStoreColumn; c < kDirectoryEntries; ++c) {
    setInt16(block.data() + kLayoutColumnStartPage + 2 * c, static_cast<int16_t>(slotPageOf(endSlot)));
    setInt16(block.data() + kLayoutColumnStartOffset + 2 * c, static_cast<int16_t>(slotOffsetOf(endSlot)));
  }
  setInt16(block.data() + kLayoutStyleCount, -1);
  for (int i = 0; i < kLayoutTextCount; ++i) appendString(block, "");
  std::vector<uint8_t> out;
  lzwWriteStream(vectorSink(&out), block.data(), block.size());
  return out;
}

TEST_F(Damage, AShortSkeletonMakesNoMorePagesThanItsDataFill) {
  std::vector<uint8_t> file = built(sampleApplication());
  // The directory claims 2000 pages of records; the skeleton brings ten.
  std::vector<uint8_t> worksheet = layoutStream(2000 * kSlotsPerPage);
  std::vector<uint8_t> skeleton;
  for (int i = 0; i < 10; ++i) {
    appendInt16(skeleton, kKindReal);
    appendInt16(skeleton, static_cast<int16_t>(i + 1));
  }
  lzwWriteStream(vectorSink(&worksheet), skeleton.data(), skeleton.size());
  EXPECT_FALSE(tryLoad(withWorksheet(file, worksheet), "short skeleton"));
  EXPECT_LT(vmCounters().storePages, 4);
}

TEST_F(Damage, ALabelTextForAMissingOrNonLabelSlotIsRefused) {
  std::vector<uint8_t> file = built(sampleApplication());
  const std::pair<int16_t, const char*> offsets[] = {{12, "a real record"}, {36, "past the end"}, {5, "not a slot"}};
  for (auto [offset, what] : offsets) {
    std::vector<uint8_t> worksheet = layoutStream(3);
    std::vector<uint8_t> skeleton, texts;
    appendInt16(skeleton, kKindPlainLabel);
    appendInt16(skeleton, 1);
    appendInt16(skeleton, kKindReal);
    appendInt16(skeleton, 2);
    appendInt16(skeleton, kKindPlainLabel);
    appendInt16(skeleton, 3);
    lzwWriteStream(vectorSink(&worksheet), skeleton.data(), skeleton.size());
    appendInt16(texts, 0);
    appendInt16(texts, offset);
    appendString(texts, "text");
    appendInt16(texts, -1);
    appendInt16(texts, -1);
    lzwWriteStream(vectorSink(&worksheet), texts.data(), texts.size());
    EXPECT_FALSE(tryLoad(withWorksheet(file, worksheet), what)) << what;
  }
}

// Menu records whose links or texts break the tree: the loader refuses
// them with 375 rather than leave a walk of the menu to loop for ever.
TEST_F(Damage, MenuRecordsThatBreakTheTreeAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(ApplicationDescription&);
  } cases[] = {
      {"a sibling list that loops before its first record", [](ApplicationDescription& d) { d.menuRecords[2].next = 2; }},
      {"a child that is its own ancestor", [](ApplicationDescription& d) { d.menuRecords[3].firstChild = 1; }},
      {"the main menu listed again as a child", [](ApplicationDescription& d) { d.menuRecords[5].firstChild = 6; }},
      {"a link past the last record", [](ApplicationDescription& d) { d.menuRecords[1].next = 40; }},
      {"a negative child", [](ApplicationDescription& d) { d.menuRecords[1].firstChild = -5; }},
      {"a text past the pool", [](ApplicationDescription& d) { d.menuRecords[2].text = 900; }},
      {"a second text before the pool", [](ApplicationDescription& d) { d.menuRecords[2].text2 = -3; }},
  };
  for (const Case& c : cases) {
    ApplicationDescription d = sampleApplication();
    c.damage(d);
    EXPECT_FALSE(tryLoad(built(d), c.what)) << c.what;
    EXPECT_EQ(lastShown().rfind("Not a valid input file", 0), 0u) << c.what << ": " << lastShown();
  }
  EXPECT_TRUE(tryLoad(built(sampleApplication()), "the sample"));
}

TEST_F(Damage, MenusOutsideTheFarMemoryGiveOutOfMemory) {
  ApplicationDescription d = sampleApplication();
  d.menuRecords.resize(30000);
  std::string p = build(d);
  freshStore(160);   // a small DOS memory: room for the store, not for the menus
  EXPECT_EQ(openAndLoad(p), AppResult::kFatal);
  EXPECT_EQ(lastShown(), "Out of memory");
}

// ---- the engine's entries end it --------------------------------------------------

void boxToStderr(const std::string& text) { std::fprintf(stderr, "[box] %s\n", text.c_str()); }

using DamageDeath = Damage;

TEST_F(DamageDeath, AnOffsetOutOfRangeEndsTheEngine) {
  std::vector<uint8_t> file = built(sampleApplication());
  setInt32(file.data() + 12, 1000000001);
  run.appPath = path("BAD.OVR");
  writeBytes(run.appPath, file);
  EXPECT_EXIT(
      {
        setMessageBoxHook(boxToStderr);
        openApplication(false);
      },
      ::testing::ExitedWithCode(1), "\\[box\\] Not a valid input file\n");
}

TEST_F(DamageDeath, ADamagedSectionEndsTheEngine) {
  std::vector<uint8_t> file = built(sampleApplication());
  AppDirectory d = unpackDirectory(file.data());
  setInt16(file.data() + d.addInOffset, 32767);
  run.appPath = path("BAD.OVR");
  writeBytes(run.appPath, file);
  ASSERT_TRUE(openApplication(false));
  EXPECT_EXIT(
      {
        setMessageBoxHook(boxToStderr);
        loadApplication();
      },
      ::testing::ExitedWithCode(1), "\\[box\\] Not a valid input file: .*BAD.OVR\n");
}

TEST_F(DamageDeath, MenusOutsideTheFarMemoryEndTheEngine) {
  ApplicationDescription d = sampleApplication();
  d.menuRecords.resize(30000);
  run.appPath = build(d);
  freshStore(160);
  ASSERT_TRUE(openApplication(false));
  EXPECT_EXIT(
      {
        setMessageBoxHook(boxToStderr);
        loadApplication();
      },
      ::testing::ExitedWithCode(1), "\\[box\\] Out of memory\n");
}

}  // namespace
}  // namespace apptest
