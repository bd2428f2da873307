// Writing the application file's sections: the payloads the streams
// carry, and the fixed records around them.
#include "codec/sections.h"

#include <memory>

#include "store/cellfunc.h"

// Builds the parts of an application file in memory, mostly by appending to a byte vector. Stream
// contents are first gathered in a payload, which appendSectionStream then packs behind what the
// output already holds. The order and width of every field must match the readers of these
// sections, because the bytes carry no tags.
void packCompanionHeader(const AppDirectory& d, uint8_t out[kCompanionHeaderBytes]) {
  setInt32(out, d.settingsOffset);
  setInt32(out + 4, d.menuOffset);
  setInt32(out + 8, d.menuStateOffset);
}

void packTrailer(long long base, long long end, uint32_t magic, uint8_t out[kTrailerBytes]) {
  // `end` is where the trailer itself will stand. For B at 1000 and the trailer at 5000 this
  // stores 4001, from which readTrailer gets 1000 back.
  setInt32(out, static_cast<int32_t>(end - base + 1));
  setInt32(out + 4, static_cast<int32_t>(magic));
}

void appendAddInList(std::vector<uint8_t>& out, const std::vector<AddInRecord>& records) {
  // The count is a signed word and readAddInList refuses a negative one, so a list may hold at
  // most 32767 records.
  appendInt16(out, static_cast<int16_t>(records.size()));
  for (const AddInRecord& r : records) {
    size_t at = out.size();
    out.resize(at + kAddInRecordBytes);
    // The address is taken after the resize, which may have moved the bytes.
    packAddInRecord(r, out.data() + at);
  }
}

// One call makes one complete stream, so the payload must already hold its end marker if its
// section has one.
void appendSectionStream(std::vector<uint8_t>& out, const std::vector<uint8_t>& payload, bool endCode) {
  auto writer = std::make_unique<LzwWriter>();
  lzwWriterStart(writer.get(), vectorSink(&out));
  writer->endCode = endCode;
  lzwWriterPut(writer.get(), payload.data(), payload.size());
  lzwWriterFinish(writer.get());
}

void appendFormulaRecord(std::vector<uint8_t>& payload, const FormulaUnit& f) {
  appendInt16(payload, f.column);
  appendInt16(payload, f.row);
  appendString(payload, std::string_view(reinterpret_cast<const char*>(f.code.data()), f.code.size()));
}

void appendFormulaRecord(std::vector<uint8_t>& payload, const FormulaRecord& f) {
  appendFormulaRecord(payload, FormulaUnit{f.column, f.row, UnitCode(f.code)});
}

// Row -1 is what ends the reader's loop. No length word follows, and the reader asks for none.
void appendFormulaListEnd(std::vector<uint8_t>& payload) {
  appendInt16(payload, 0);
  appendInt16(payload, -1);
}

void appendTitleScreen(std::vector<uint8_t>& payload, const TitleScreen& title) {
  for (const std::string& line : title.lines) appendString(payload, line);
}

// No length is written for the block, so it must be exactly kLayoutBlockBytes long or the texts
// will be read from the wrong place.
void appendLayoutStream(std::vector<uint8_t>& payload, const std::vector<uint8_t>& block, const LayoutTexts& texts) {
  payload.insert(payload.end(), block.begin(), block.end());
  for (int i = 0; i < kLayoutTextCount; ++i) appendString(payload, layoutText(texts, i));
}

void appendSkeletonRecord(std::vector<uint8_t>& payload, CellHeader header, int16_t row) {
  appendInt16(payload, static_cast<int16_t>(header));
  appendInt16(payload, row);
}

void appendLabelText(std::vector<uint8_t>& payload, int32_t slot, bool run, int rows, const std::string& text) {
  appendInt16(payload, static_cast<int16_t>(slotPageOf(slot)));
  appendInt16(payload, static_cast<int16_t>(slotOffsetOf(slot)));
  // The reader expects this word exactly when the record's header says it is a label run, so `run`
  // must agree with the header in the skeleton.
  if (run) appendInt16(payload, static_cast<int16_t>(rows));
  appendString(payload, text);
}

void appendLabelTextsEnd(std::vector<uint8_t>& payload) {
  appendInt16(payload, -1);
  appendInt16(payload, -1);
}

void appendMenuSectionHeader(std::vector<uint8_t>& out, const MenuSectionHeader& h) {
  appendInt16(out, h.lastItem);
  appendInt16(out, h.poolSize);
  appendInt16(out, h.residentCount);
  appendInt16(out, h.onFileCount);
}

// The length goes with the pointer, so zero bytes within the state are kept.
void appendMenuState(std::vector<uint8_t>& payload, const std::vector<uint8_t>& state) {
  appendString(payload, std::string_view(reinterpret_cast<const char*>(state.data()), state.size()));
}
