// The application file's format: the constants, the directory, the
// trailer, the companion file's header, the records of the add-in list,
// the formula list and the message index, and the decoded forms of the
// sections that several modules keep (the layout texts, the title screen).
//
// Owns nothing global. Uses codec/appio.h for the little-endian fields.
//
// The application part lies at the end of a file (after the engine's
// image in a bound program, alone in an "OVR" file):
//
//   B: directory (28 bytes)          settingsOffset  S-relative
//      add-in name list              menuOffset      S-relative
//      formula list       (LZW)      menuStateOffset S-relative, 0 none
//      title screen       (LZW)      formulaOffset   B-relative
//      worksheet structure (3 x LZW) titleOffset     B-relative
//      settings block                storeOffset     B-relative
//      menu and message section      addInOffset     file position
//      menu state string  (LZW)
//      partLength (int32), magic 0x1DEBED67       <- the last 8 bytes
//
// S is B, or 0 in the companion file when settingsOffset is 0; then
// menuOffset names the companion's name (int16 length, bytes) instead.
// A reader goes by the offsets only.
//
// The companion file: its first three words are the settings, menu and
// menu state offsets (S = 0), its last four bytes the magic 0x22222222.
//
// Streams. Every stream this system writes carries the end code 257; the
// reader takes streams with and without it (lzw.h tells them apart).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kApplicationMagic = 0x1DEBED67;   // 502000999
constexpr uint32_t kCompanionMagic = 0x22222222;
constexpr int32_t kMaxApplicationOffset = 1000000000;
constexpr int kTrailerBytes = 8;
constexpr int kDirectoryBytes = 28;
constexpr int kCompanionHeaderBytes = 12;
constexpr int kMaxCompanionName = 143;        // the stored length must be below 144
constexpr int kTitleLines = 25;
constexpr int kMenuSectionHeaderBytes = 8;
constexpr int kMessageIndexEntryBytes = 6;
constexpr int kMessageTextBytes = 80;
constexpr int kAddInCountBytes = 2;
constexpr int kAddInRecordBytes = 256;        // one record of the add-in list
constexpr int kAddInNameMax = 254;
// An add-in list is read only when the formula list lies more than this
// many bytes behind its start.
constexpr int kAddInListMinimum = 12;
constexpr int kSkeletonRecordBytes = 4;       // header, row

struct AppDirectory {
  int32_t settingsOffset = 0;
  int32_t menuOffset = 0;
  int32_t menuStateOffset = 0;
  int32_t formulaOffset = 0;
  int32_t titleOffset = 0;
  int32_t storeOffset = 0;
  int32_t addInOffset = 0;
};
void packDirectory(const AppDirectory& directory, uint8_t out[kDirectoryBytes]);
AppDirectory unpackDirectory(const uint8_t in[kDirectoryBytes]);
// The B-relative offsets lie in 0..1,000,000,000 (the add-in offset and,
// with a companion, the shared ones are not checked).
bool directoryOffsetsInRange(const AppDirectory& directory);

// The seven strings after the store layout block.
constexpr int kLayoutTextCount = 7;
constexpr int kLayoutTextLimits[kLayoutTextCount] = {250, 242, 242, 40, 40, 143, 242};
struct LayoutTexts {
  std::string longText;         // at most 250 characters
  std::string mediumText[2];    // at most 242 each
  std::string shortText[2];     // at most 40 each
  std::string helpFileName;
  std::string zeroLabel;        // at most 242
};
std::string& layoutText(LayoutTexts& texts, int index);   // 0..6 in file order
const std::string& layoutText(const LayoutTexts& texts, int index);

// One record of the formula list.
struct FormulaRecord {
  int16_t column = 0;            // 1..256
  int16_t row = 0;               // 1..32000
  std::vector<uint8_t> code;     // the unit's code bytes, as the file has them
};

struct TitleScreen {
  std::array<std::string, kTitleLines> lines;   // screen lines 1..25 as stored
};

// One entry of the message index. State -1: the text is resident (offset
// from the first resident text); 0: on file (offset from the end of the
// resident texts).
// The offset word is read unsigned, so that a table with more than 409
// texts of 80 bytes still reaches all of them.
struct MessageIndexEntry {
  int16_t number = 0;
  int16_t state = 0;
  uint16_t offset = 0;
};
constexpr int16_t kMessageResident = -1;
constexpr int16_t kMessageOnFile = 0;
void packMessageIndexEntry(const MessageIndexEntry& entry, uint8_t out[kMessageIndexEntryBytes]);
MessageIndexEntry unpackMessageIndexEntry(const uint8_t in[kMessageIndexEntryBytes]);
// A message's text: up to its first zero byte, at most 80 bytes of `n`.
std::string messageTextOf(const uint8_t* bytes, size_t n);

// One record of the add-in list: byte 0 the function number, the name
// behind it up to a zero byte (the engine's table reads it further, see
// functions/addins.h).
struct AddInRecord {
  int number = 0;
  std::string name;
};
void packAddInRecord(const AddInRecord& record, uint8_t out[kAddInRecordBytes]);
AddInRecord unpackAddInRecord(const uint8_t in[kAddInRecordBytes]);
