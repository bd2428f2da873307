// The section readers and writers on bytes in memory: what an encoder
// writes its decoder reads back, and damaged sections come back as
// results naming the section, never as a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/sections.h"
#include "store/cellfunc.h"

namespace {

// Wraps the payload as one complete section stream. appendSectionStream adds to the end of its
// vector, so starting from an empty one gives a stream that begins at position 0 and can be joined
// behind others.
std::vector<uint8_t> streamOf(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out;
  appendSectionStream(out, payload);
  return out;
}

// The end mark goes in even when there are no records, so a list of none is still a complete
// payload. The records are packed as given, which lets the damage test below build lists with a
// column or row off the sheet.
std::vector<uint8_t> formulaPayload(const std::vector<FormulaRecord>& records) {
  std::vector<uint8_t> payload;
  for (const FormulaRecord& f : records) appendFormulaRecord(payload, f);
  appendFormulaListEnd(payload);
  return payload;
}

TEST(Sections, FormulaListAndTitleScreenRoundTrip) {
  // Row 32000 is the last one the reader takes, since 32001 counts as damage in the next test. The
  // second record has no code bytes, so an empty formula must also survive between two filled
  // ones.
  const std::vector<FormulaRecord> formulas = {{1, 1, {1, 2, 3}}, {256, 32000, {}}, {7, 12, {9}}};
  std::vector<uint8_t> file = streamOf(formulaPayload(formulas));
  TitleScreen title;
  title.lines[0] = "{3}Budget";
  // 300 characters are more than a one-byte length could count (255), so a length cut to eight
  // bits would show here. The lines left unset are compared too and must come back empty.
  title.lines[24] = std::string(300, 'x');
  std::vector<uint8_t> titlePayload;
  appendTitleScreen(titlePayload, title);
  // Taken before the title stream is joined on, so it is both the end of the formula stream and
  // the start of the title's.
  long long titleAt = static_cast<long long>(file.size());
  std::vector<uint8_t> titleStream = streamOf(titlePayload);
  file.insert(file.end(), titleStream.begin(), titleStream.end());

  // One StreamIn serves both reads: each call is given its own start position, so the second read
  // does not depend on where the first one stopped.
  auto in = newStreamIn();
  SectionSource source = memorySectionSource(file);
  std::vector<FormulaRecord> read;
  ASSERT_TRUE(readFormulaList(in.get(), source, 0, &read));
  ASSERT_EQ(read.size(), formulas.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].column, formulas[i].column) << i;
    EXPECT_EQ(read[i].row, formulas[i].row) << i;
    EXPECT_EQ(read[i].code, formulas[i].code) << i;
  }
  TitleScreen back;
  long long end = 0;
  ASSERT_TRUE(readTitleScreen(in.get(), source, titleAt, &back, &end));
  EXPECT_EQ(back.lines, title.lines);
  // The title stream is the last thing in the file, so the end the reader reports must be the file
  // size, not merely the place where the text stopped.
  EXPECT_EQ(end, static_cast<long long>(file.size()));
}

TEST(Sections, DamagedStreamsNameTheirSection) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> good = streamOf(formulaPayload({{3, 4, {1, 2}}}));
  // Keeps the first 8 bytes. The stream must be longer than that for the cut to remove anything,
  // so keep this in mind when changing the record above.
  std::vector<uint8_t> cut(good.begin(), good.begin() + 8);
  // The first two streams are intact and carry a value off the sheet; the other two are broken as
  // streams. The reader must report both sorts with the same status and reason.
  const Case cases[] = {
      {"a column outside the sheet", streamOf(formulaPayload({{0, 4, {}}}))},
      {"a row outside the sheet", streamOf(formulaPayload({{3, 32001, {}}}))},
      {"a stream cut short", cut},
      {"no stream at all", {}},
  };
  for (const Case& c : cases) {
    auto in = newStreamIn();
    // Starts with one record so that a failing read that empties the list or adds to it shows up
    // as a size other than 1.
    std::vector<FormulaRecord> read = {{1, 1, {5}}};
    SectionResult r = readFormulaList(in.get(), memorySectionSource(c.file), 0, &read);
    EXPECT_EQ(r.status, SectionStatus::kDamaged) << c.what;
    EXPECT_STREQ(r.reason, "the formula list is damaged") << c.what;
    EXPECT_EQ(read.size(), 1u) << c.what << ": the records stay as they were";
  }
}

TEST(Sections, LayoutTextsAreCutOnlyWhenTheReaderAsksForTheLimits) {
  // A nonzero fill, so that block bytes lost or left at zero make the comparison fail.
  std::vector<uint8_t> block(kLayoutBlockBytes, 0x5A);
  LayoutTexts texts;
  texts.longText = std::string(260, 'L');   // ten beyond its limit
  texts.zeroLabel = "zero";
  std::vector<uint8_t> payload;
  appendLayoutStream(payload, block, texts);
  std::vector<uint8_t> file = streamOf(payload);
  // Both passes read the same file, which holds the full 260 characters: the limit is applied
  // while reading, not while writing. The end position must be the same in both, so the ten
  // characters cut off still have to be consumed.
  for (LayoutTextLength length : {LayoutTextLength::kWithinLimits, LayoutTextLength::kWhole}) {
    auto in = newStreamIn();
    std::vector<uint8_t> readBlock;
    LayoutTexts read;
    long long end = 0;
    ASSERT_TRUE(readLayoutStream(in.get(), memorySectionSource(file), 0, length, &readBlock, &read, &end));
    EXPECT_EQ(readBlock, block);
    EXPECT_EQ(read.longText.size(), length == LayoutTextLength::kWhole ? 260u : 250u);
    EXPECT_EQ(read.zeroLabel, "zero");
    EXPECT_EQ(end, static_cast<long long>(file.size()));
  }
}

TEST(Sections, SkeletonAndLabelTextsRoundTripInAnyBatches) {
  const SkeletonRecord records[] = {{kKindReal, 1}, {kKindPlainLabel | kLabelRunMark, 2}, {kKindPlainLabel, 9}};
  std::vector<uint8_t> skeleton, texts;
  // No end mark follows the skeleton records, unlike the label texts below, so the caller must
  // know how many to ask for.
  for (const SkeletonRecord& r : records) appendSkeletonRecord(skeleton, r.header, r.row);
  appendLabelText(texts, 1, true, 3, "run");
  appendLabelText(texts, 2, false, 0, "plain");
  appendLabelTextsEnd(texts);
  std::vector<uint8_t> file = streamOf(skeleton);
  long long textsAt = static_cast<long long>(file.size());
  std::vector<uint8_t> textStream = streamOf(texts);
  file.insert(file.end(), textStream.begin(), textStream.end());
  SectionSource source = memorySectionSource(file);

  auto in = newStreamIn();
  SkeletonRecord read[3];
  startSkeleton(in.get(), source, 0);
  // One record and then two: the second call must go on where the first left off within the same
  // stream.
  ASSERT_TRUE(readSkeletonRecords(in.get(), read, 1));
  ASSERT_TRUE(readSkeletonRecords(in.get(), read + 1, 2));
  long long end = 0;
  // Finishing comes after the last record and yields the position behind the stream, which is
  // where the label texts start.
  ASSERT_TRUE(finishSectionStream(in.get(), "skeleton", &end));
  EXPECT_EQ(end, textsAt);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read[i].header, records[i].header) << i;
    EXPECT_EQ(read[i].row, records[i].row) << i;
  }

  startLabelTexts(in.get(), source, textsAt);
  LabelTextSlot slot;
  int16_t rows = 0;
  std::string text;
  // Slot and body are read in turn, and the caller says whether the body is a run. The flag passed
  // must match the one the text was written with, as it decides whether a row count is expected.
  ASSERT_TRUE(readLabelTextSlot(in.get(), &slot));
  EXPECT_EQ(slotIndexOf(slot.page, slot.offset), 1);
  ASSERT_TRUE(readLabelTextBody(in.get(), true, &rows, &text));
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(text, "run");
  ASSERT_TRUE(readLabelTextSlot(in.get(), &slot));
  EXPECT_EQ(slotIndexOf(slot.page, slot.offset), 2);
  ASSERT_TRUE(readLabelTextBody(in.get(), false, &rows, &text));
  // rows still holds 3 from the run before, so the reader has to set it to 0 for a plain label and
  // not just leave it alone.
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(text, "plain");
  // The end mark is read as a slot too: the call succeeds and sets slot.end, and no body follows
  // it.
  ASSERT_TRUE(readLabelTextSlot(in.get(), &slot));
  EXPECT_TRUE(slot.end);
  EXPECT_TRUE(finishSectionStream(in.get(), "texts"));

  // A run covers one row at least.
  std::vector<uint8_t> zeroRun;
  appendLabelText(zeroRun, 1, true, 0, "run");
  std::vector<uint8_t> zeroFile = streamOf(zeroRun);
  startLabelTexts(in.get(), memorySectionSource(zeroFile), 0);
  ASSERT_TRUE(readLabelTextSlot(in.get(), &slot));
  // The slot in front reads normally; the refusal comes with the body, where the row count of 0 is
  // seen.
  EXPECT_EQ(readLabelTextBody(in.get(), true, &rows, &text).status, SectionStatus::kDamaged);
}

TEST(Sections, TrailerAndDirectoryChecks) {
  // A part of 28 directory bytes and 4 more at position 10 of the file.
  std::vector<uint8_t> file(10, 0);
  AppDirectory dir;
  dir.formulaOffset = 28;
  dir.addInOffset = 38;
  file.resize(file.size() + kDirectoryBytes + 4);
  packDirectory(dir, file.data() + 10);
  uint8_t trailer[kTrailerBytes];
  // The trailer is packed with the file size before it is added, 10 + 28 + 4 = 42, which is also
  // the position where it will stand.
  packTrailer(10, static_cast<long long>(file.size()), kApplicationMagic, trailer);
  file.insert(file.end(), trailer, trailer + kTrailerBytes);

  long long base = -1;
  ASSERT_TRUE(readTrailer(memorySectionSource(file), &base));
  EXPECT_EQ(base, 10);
  AppDirectory read;
  ASSERT_TRUE(readDirectory(memorySectionSource(file), base, &read));
  EXPECT_EQ(read.formulaOffset, 28);
  EXPECT_EQ(read.addInOffset, 38);

  struct Case {
    const char* what;
    // The lambdas below capture nothing, so they convert to this pointer type, which also settles
    // what their auto& stands for.
    void (*patch)(std::vector<uint8_t>& f);
    SectionStatus status;
  };
  // A file without the right ending is simply not an application, while one with the right magic
  // and an impossible base is a damaged one. Callers can tell the two apart by the status.
  const Case cases[] = {
      {"wrong magic", [](auto& f) { f.back() ^= 1; }, SectionStatus::kNotApplication},
      {"shorter than a trailer", [](auto& f) { f.resize(5); }, SectionStatus::kNotApplication},
      {"base before the start", [](auto& f) { setInt32(f.data() + f.size() - 8, static_cast<int32_t>(f.size())); },
       SectionStatus::kDamaged},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = file;
    c.patch(bad);
    EXPECT_EQ(readTrailer(memorySectionSource(bad), &base).status, c.status) << c.what;
  }
  // A directory that would reach into the trailer.
  EXPECT_EQ(readDirectory(memorySectionSource(file), base + 5, &read).status, SectionStatus::kDamaged);
}

TEST(Sections, MenuSectionKeepsItsMessagesApart) {
  MenuSectionHeader header{1, 3, 1, 2};
  std::vector<uint8_t> file;
  appendMenuSectionHeader(file, header);
  std::vector<uint8_t> menus(2 * kMenuRecordBytes, 0);
  MenuRecordFields child;
  child.type = 1;
  child.text = 0;
  packMenuRecord(child, menus.data() + kMenuRecordBytes);
  menus.insert(menus.end(), {'A', 'b', 0});
  std::vector<uint8_t> stream = streamOf(menus);
  file.insert(file.end(), stream.begin(), stream.end());
  // Offsets of messages on file count from the first text behind the resident ones. Message 7 at
  // 80 is therefore the second of those slots and message 8 at 0 the first, so index order and
  // file order differ on purpose.
  const MessageIndexEntry entries[] = {{400, kMessageResident, 0}, {7, kMessageOnFile, 80}, {8, kMessageOnFile, 0}};
  for (const MessageIndexEntry& e : entries) {
    uint8_t packed[kMessageIndexEntryBytes];
    packMessageIndexEntry(e, packed);
    file.insert(file.end(), packed, packed + kMessageIndexEntryBytes);
  }
  for (const char* text : {"resident", "eight", "seven"}) {
    // Each text fills a slot of fixed size padded with zeros, and the zero after the text is what
    // ends it when messageTextOf is given the whole rest of the file.
    std::vector<uint8_t> slot(kMessageTextBytes, 0);
    std::memcpy(slot.data(), text, std::strlen(text));
    file.insert(file.end(), slot.begin(), slot.end());
  }

  SectionSource source = memorySectionSource(file);
  MenuSectionHeader readHeader;
  ASSERT_TRUE(readMenuSectionHeader(source, 0, &readHeader));
  auto in = newStreamIn();
  MenuSection section;
  ASSERT_TRUE(readMenuSection(in.get(), source, 0, readHeader, &section));
  EXPECT_EQ(section.menuBytes, menus);
  EXPECT_EQ(unpackMenuRecord(section.menuBytes.data() + kMenuRecordBytes).type, 1);
  ASSERT_EQ(section.index.size(), 3u);
  // The end lies behind the texts on file as well, although these are reached by position and not
  // through residentTexts.
  EXPECT_EQ(section.end, static_cast<long long>(file.size()));
  EXPECT_EQ(messageTextOf(section.residentTexts.data(), section.residentTexts.size()), "resident");
  const char* expected[] = {"resident", "seven", "eight"};
  for (size_t i = 0; i < 3; ++i) {
    long long at = menuMessagePosition(section, section.index[i]);
    EXPECT_EQ(messageTextOf(file.data() + at, file.size() - static_cast<size_t>(at)), expected[i]) << i;
  }

  // Damage: a negative count; the index and resident texts cut off.
  std::vector<uint8_t> negative = file;
  setInt16(negative.data() + 4, -1);
  EXPECT_EQ(readMenuSectionHeader(memorySectionSource(negative), 0, &readHeader).status, SectionStatus::kDamaged);
  // Removes the two texts on file and the last byte of the resident slot. The menu stream stays
  // whole, so the failure must be put down to the message table.
  std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(file.size()) - 2 * kMessageTextBytes - 1);
  SectionResult r = readMenuSection(in.get(), memorySectionSource(cut), 0, header, &section);
  EXPECT_EQ(r.status, SectionStatus::kDamaged);
  EXPECT_STREQ(r.reason, "the message table is damaged");
}

TEST(Sections, AddInListAndSettingsBlock) {
  std::vector<uint8_t> file(kDirectoryBytes, 0);
  AppDirectory dir;
  dir.addInOffset = kDirectoryBytes;
  appendAddInList(file, {{156, "@SPREAD"}, {200, std::string(kAddInNameMax, 'N')}});
  // The list has to end where the formula list begins, so this offset is set once the records are
  // in. No formula list is written here; the settings take that place.
  dir.formulaOffset = static_cast<int32_t>(file.size());
  dir.settingsOffset = dir.formulaOffset;
  std::vector<uint8_t> settings = settingsFileImage(defaultSettings());
  file.insert(file.end(), settings.begin(), settings.end());
  SectionSource source = memorySectionSource(file);

  std::vector<uint8_t> records;
  ASSERT_TRUE(readAddInList(source, dir, 0, &records));
  ASSERT_EQ(records.size(), 2u * kAddInRecordBytes);
  AddInRecord second = unpackAddInRecord(records.data() + kAddInRecordBytes);
  EXPECT_EQ(unpackAddInRecord(records.data()).name, "@SPREAD");
  EXPECT_EQ(second.number, 200);
  EXPECT_EQ(second.name.size(), size_t(kAddInNameMax));
  // A formula list close behind the offset: no list.
  AppDirectory close = dir;
  close.formulaOffset = dir.addInOffset + kAddInListMinimum;
  // records still holds the two add-ins from the read above, so success with an empty result means
  // the reader cleared them.
  ASSERT_TRUE(readAddInList(source, close, 0, &records));
  EXPECT_TRUE(records.empty());

  ApplicationSettings read;
  int length = 0;
  ASSERT_TRUE(readSettingsBlock(source, dir.settingsOffset, &read, &length));
  EXPECT_EQ(length, static_cast<int>(settings.size()));
  EXPECT_EQ(read.bytes, defaultSettings().bytes);
  std::vector<uint8_t> longer = file;
  // The block starts with its own length as an int16. One more than its real size would reach a
  // byte past the end of the file.
  setInt16(longer.data() + dir.settingsOffset, static_cast<int16_t>(settings.size() + 1));
  EXPECT_EQ(readSettingsBlock(memorySectionSource(longer), dir.settingsOffset, &read, &length).status,
            SectionStatus::kDamaged);
}

}  // namespace
