// The application file's directory and small records.
#include "codec/appformat.h"

#include <algorithm>
#include <cstring>

#include "codec/appio.h"

// Turns the application file's small fixed-size records into structs and back, field by field,
// with the little-endian helpers of codec/appio.h. The pack and unpack functions of a record must
// agree on every byte position. Nothing here touches a file or keeps state. Unpacking takes values
// as they come; the range check on the directory is a separate step.
void packDirectory(const AppDirectory& d, uint8_t out[kDirectoryBytes]) {
  const int32_t words[7] = {d.settingsOffset, d.menuOffset, d.menuStateOffset, d.formulaOffset,
                            d.titleOffset,    d.storeOffset, d.addInOffset};
  for (int i = 0; i < 7; ++i) setInt32(out + 4 * i, words[i]);
}

// The byte positions mirror the word order in packDirectory: storeOffset is word 5, so it lies at
// byte 20.
AppDirectory unpackDirectory(const uint8_t in[kDirectoryBytes]) {
  AppDirectory d;
  d.settingsOffset = getInt32(in);
  d.menuOffset = getInt32(in + 4);
  d.menuStateOffset = getInt32(in + 8);
  d.formulaOffset = getInt32(in + 12);
  d.titleOffset = getInt32(in + 16);
  d.storeOffset = getInt32(in + 20);
  d.addInOffset = getInt32(in + 24);
  return d;
}

// True says nothing about the menu, menu state and add-in offsets, which are not tested here.
bool directoryOffsetsInRange(const AppDirectory& d) {
  auto inRange = [](int32_t offset) { return offset >= 0 && offset <= kMaxApplicationOffset; };
  return inRange(d.settingsOffset) && inRange(d.formulaOffset) && inRange(d.titleOffset) && inRange(d.storeOffset);
}

std::string& layoutText(LayoutTexts& texts, int index) {
  switch (index) {
    case 0: return texts.longText;
    case 1: return texts.mediumText[0];
    case 2: return texts.mediumText[1];
    case 3: return texts.shortText[0];
    case 4: return texts.shortText[1];
    case 5: return texts.helpFileName;
    // Index 6 lands here, and so does any index outside 0..6.
    default: return texts.zeroLabel;
  }
}

const std::string& layoutText(const LayoutTexts& texts, int index) {
  // The cast selects the overload above; without it this function would call itself.
  return layoutText(const_cast<LayoutTexts&>(texts), index);
}

void packMessageIndexEntry(const MessageIndexEntry& e, uint8_t out[kMessageIndexEntryBytes]) {
  setInt16(out, e.number);
  setInt16(out + 2, e.state);
  // An offset of 40000 goes out as bytes 40 9C, which getUint16 turns back into 40000.
  setInt16(out + 4, static_cast<int16_t>(e.offset));
}

MessageIndexEntry unpackMessageIndexEntry(const uint8_t in[kMessageIndexEntryBytes]) {
  return MessageIndexEntry{getInt16(in), getInt16(in + 2), getUint16(in + 4)};
}

std::string messageTextOf(const uint8_t* bytes, size_t n) {
  size_t length = 0;
  while (length < n && length < kMessageTextBytes && bytes[length] != 0) ++length;
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

void packAddInRecord(const AddInRecord& r, uint8_t out[kAddInRecordBytes]) {
  // Clearing first terminates the name: the longest one fills bytes 1..254 and byte 255 stays
  // zero.
  std::memset(out, 0, kAddInRecordBytes);
  out[0] = static_cast<uint8_t>(r.number);
  std::memcpy(out + 1, r.name.data(), std::min<size_t>(r.name.size(), kAddInNameMax));
}

AddInRecord unpackAddInRecord(const uint8_t in[kAddInRecordBytes]) {
  const char* name = reinterpret_cast<const char*>(in + 1);
  size_t n = 0;
  while (n < size_t(kAddInNameMax) && name[n] != '\0') ++n;
  return AddInRecord{in[0], std::string(name, n)};
}
