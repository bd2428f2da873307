// The application's settings block and its named fields.
#include "store/settings.h"

#include <algorithm>
#include <cstring>

// Holds the settings block as raw bytes and reads or writes its fields by offset. The named
// accessors go through the byte and word functions, which read 0 beyond the end and grow the block
// on a write, keeping its length word in step. Loading checks the length and masks the password;
// saving does the reverse on a copy, so the block in memory stays masked. Blocks of different
// lengths therefore work with the same accessors.
ApplicationSettings appSettings;

const uint8_t kBuiltInColourColumn[kColourSetBytes] = {
    0x17, 0x1F, 0x31, 0x3F, 0x07, 0x71, 0x71, 0x31, 0x71, 0x47, 0x74, 0xCF,
    0x70, 0x71, 0x1E, 0x1C, 0x13, 0x3F, 0xCF, 0x70, 0x74, 0x07, 0x07, 0x0E,
    0x30, 0x17, 0x3E, 0x1E, 0x07, 0x0E, 0x30, 0x3E, 0x00, 0x00};
const uint8_t kBuiltInMonoColumn[kColourSetBytes] = {
    0x05, 0x0F, 0x70, 0x70, 0x07, 0x70, 0x70, 0x70, 0x70, 0x70, 0x74, 0xF0,
    0x70, 0x70, 0x8F, 0x0F, 0x0F, 0x74, 0xF0, 0x70, 0x74, 0x07, 0x17, 0x08,
    0x30, 0x18, 0x3E, 0x1E, 0x08, 0x0E, 0x70, 0x08, 0x00, 0x00};

namespace {

// Any fixed pattern serves, as long as storing and checking use the same.
constexpr uint8_t kPasswordMask[kPasswordBytes] = {0x5A, 0xC3, 0x17, 0x88, 0x3E, 0x91, 0x6D, 0x24, 0xF0, 0x0B,
                                                   0x72, 0xAE, 0x49, 0xD5, 0x1C, 0x63, 0xB8, 0x2F, 0x86, 0x7D};

// XOR with the same pattern is its own inverse, so this one function masks after a load and
// unmasks for a save. A block that ends inside the field has only its existing bytes changed: with
// 250 bytes, those at 246 to 249.
void maskPassword(std::vector<uint8_t>& bytes) {
  for (int i = 0; i < kPasswordBytes; ++i) {
    size_t at = static_cast<size_t>(kSetPassword + i);
    if (at < bytes.size()) bytes[at] ^= kPasswordMask[i];
  }
}

// Only ever enlarges the block; a size above the maximum is ignored without notice, so callers
// must check the size afterwards. The size asked for must be at least 2, as the length word is
// rewritten here.
void growTo(ApplicationSettings& s, size_t size) {
  if (size > kSettingsMaxBytes) return;
  if (s.bytes.size() < size) {
    // The password is held masked: bytes of it added here are an empty
    // password, the mask itself.
    size_t old = s.bytes.size();
    s.bytes.resize(size, 0);
    for (int i = 0; i < kPasswordBytes; ++i) {
      size_t at = static_cast<size_t>(kSetPassword + i);
      // Only newly added bytes get the pattern, so password bytes already present survive. Growing
      // from 250 to 256 bytes fills 250 to 255 and leaves 246 to 249 alone.
      if (at >= old && at < size) s.bytes[at] = kPasswordMask[i];
    }
    uint16_t n = static_cast<uint16_t>(s.bytes.size());
    s.bytes[0] = static_cast<uint8_t>(n);
    s.bytes[1] = static_cast<uint8_t>(n >> 8);
  }
}

size_t colourSetOffset(ColourSet set) {
  switch (set) {
    case ColourSet::kAlternative: return kSetAlternativeColours;
    case ColourSet::kNormal: return kSetNormalColours;
    case ColourSet::kMono: return kSetMonoColours;
  }
  // Reached only by a value outside the enumeration, which is treated as the normal set.
  return kSetNormalColours;
}

}  // namespace

ApplicationSettings defaultSettings() {
  ApplicationSettings s;
  // Growing first fixes the length at 494 and fills in an empty masked password; the fields set
  // below all lie inside that size.
  growTo(s, kSettingsBlockBytes);
  setScreenColumnsSetting(s, 80);
  setScreenLineSetting(s, 24);
  setColourSet(s, ColourSet::kAlternative, kBuiltInColourColumn);
  setColourSet(s, ColourSet::kNormal, kBuiltInMonoColumn);
  setColourSet(s, ColourSet::kMono, kBuiltInMonoColumn);
  return s;
}

bool settingsFromFile(ApplicationSettings* settings, const uint8_t* data, size_t n) {
  // The length is checked before the word is read, since data[0] and data[1] need at least two
  // bytes. Both checks come before the assignment, so a refused block leaves the settings as they
  // were.
  if (n < kSettingsMinBytes || n > kSettingsMaxBytes) return false;
  // The low byte comes first: 0xEE, 0x01 gives 238 + 256 = 494.
  size_t word = static_cast<size_t>(data[0] | data[1] << 8);
  if (word != n) return false;
  settings->bytes.assign(data, data + n);
  maskPassword(settings->bytes);
  return true;
}

std::vector<uint8_t> settingsFileImage(const ApplicationSettings& settings, bool zeroDisplayFlags) {
  std::vector<uint8_t> out = settings.bytes;
  // A block too short for its length word, such as a never-filled one, is written as two bytes
  // holding the length 2.
  if (out.size() < kSettingsMinBytes) out.assign(kSettingsMinBytes, 0);
  uint16_t n = static_cast<uint16_t>(out.size());
  out[0] = static_cast<uint8_t>(n);
  out[1] = static_cast<uint8_t>(n >> 8);
  maskPassword(out);
  if (zeroDisplayFlags) {
    // The five words occupy offsets 2 to 11; the limit keeps the loop inside a block that ends
    // earlier.
    size_t end = std::min(out.size(), static_cast<size_t>(kSetDisplayFlags + 2 * kDisplayFlagCount));
    for (size_t i = kSetDisplayFlags; i < end; ++i) out[i] = 0;
  }
  return out;
}

int settingsLength(const ApplicationSettings& s) { return static_cast<int>(s.bytes.size()); }

uint8_t settingsByte(const ApplicationSettings& s, int offset) {
  if (offset < 0 || static_cast<size_t>(offset) >= s.bytes.size()) return 0;
  return s.bytes[static_cast<size_t>(offset)];
}

void setSettingsByte(ApplicationSettings& s, int offset, uint8_t value) {
  // The length word is the block's own; it follows the size.
  if (offset < kSettingsMinBytes) return;
  growTo(s, static_cast<size_t>(offset) + 1);
  // The size is tested again because growTo may have refused: offset 8191 can still be written,
  // while a write at 8192 is dropped.
  if (static_cast<size_t>(offset) < s.bytes.size()) s.bytes[static_cast<size_t>(offset)] = value;
}

// Joins two bytes, low one first, and reads the result as signed, so 0xFF, 0xFF is -1. If the
// block ends between them, the high byte counts as 0.
int16_t settingsWord(const ApplicationSettings& s, int offset) {
  return static_cast<int16_t>(settingsByte(s, offset) | settingsByte(s, offset + 1) << 8);
}

void setSettingsWord(ApplicationSettings& s, int offset, int16_t value) {
  // Going through the unsigned type keeps the bit pattern of a negative value, so both bytes come
  // back unchanged in settingsWord.
  uint16_t v = static_cast<uint16_t>(value);
  setSettingsByte(s, offset, static_cast<uint8_t>(v));
  setSettingsByte(s, offset + 1, static_cast<uint8_t>(v >> 8));
}

int16_t displayFlag(const ApplicationSettings& s, int index) {
  if (index < 0 || index >= kDisplayFlagCount) return 0;
  return settingsWord(s, kSetDisplayFlags + 2 * index);
}

void setDisplayFlags(ApplicationSettings& s, bool vga, bool ega, bool colour, bool mono, bool hercules) {
  // The array order is the order of the words in the block, and displayFlag uses the same index.
  const bool flags[kDisplayFlagCount] = {vga, ega, colour, mono, hercules};
  for (int i = 0; i < kDisplayFlagCount; ++i) setSettingsWord(s, kSetDisplayFlags + 2 * i, flags[i] ? 1 : 0);
}

bool alternativeColourOn(const ApplicationSettings& s) { return settingsWord(s, kSetAlternativeColour) != 0; }
void setAlternativeColourOn(ApplicationSettings& s, bool on) { setSettingsWord(s, kSetAlternativeColour, on ? 1 : 0); }
int screenColumnsSetting(const ApplicationSettings& s) { return settingsWord(s, kSetScreenColumns); }
void setScreenColumnsSetting(ApplicationSettings& s, int columns) {
  setSettingsWord(s, kSetScreenColumns, static_cast<int16_t>(columns));
}
int screenLineSetting(const ApplicationSettings& s) { return settingsWord(s, kSetScreenLines); }
void setScreenLineSetting(ApplicationSettings& s, int lastLine) {
  setSettingsWord(s, kSetScreenLines, static_cast<int16_t>(lastLine));
}

int limitedScreenLine(int lastLine, bool isVga, bool isEga) {
  if (!isVga && lastLine > 42) lastLine = 42;
  if (!isVga && !isEga && lastLine > 24) lastLine = 24;
  return lastLine;
}

int savingSwitches(const ApplicationSettings& s) { return settingsWord(s, kSetSavingSwitches); }
void setSavingSwitches(ApplicationSettings& s, int switches) {
  setSettingsWord(s, kSetSavingSwitches, static_cast<int16_t>(switches));
}
bool compressionOn(const ApplicationSettings& s) { return (savingSwitches(s) & kSaveCompressed) != 0; }
bool scramblingOn(const ApplicationSettings& s) { return (savingSwitches(s) & kSaveScrambled) != 0; }
int editLocks(const ApplicationSettings& s) { return settingsWord(s, kSetEditLocks); }
void setEditLocks(ApplicationSettings& s, int locks) { setSettingsWord(s, kSetEditLocks, static_cast<int16_t>(locks)); }

// For lock 1, bit 1 (value 2) forbids in every case, while bit 5 (value 32) forbids only when
// atKeyboard is true.
bool editLockForbids(const ApplicationSettings& s, EditLock lock, bool atKeyboard) {
  int locks = editLocks(s);
  if (locks & (1 << lock)) return true;
  return atKeyboard && (locks & (1 << (lock + 4))) != 0;
}

std::vector<uint8_t> colourSet(const ApplicationSettings& s, ColourSet set) {
  std::vector<uint8_t> out(kColourSetBytes);
  int base = static_cast<int>(colourSetOffset(set));
  for (int i = 0; i < kColourSetBytes; ++i) out[static_cast<size_t>(i)] = settingsByte(s, base + i);
  return out;
}

// Reads exactly kColourSetBytes bytes from the pointer, so the caller must supply that many.
void setColourSet(ApplicationSettings& s, ColourSet set, const uint8_t* bytes34) {
  int base = static_cast<int>(colourSetOffset(set));
  for (int i = 0; i < kColourSetBytes; ++i) setSettingsByte(s, base + i, bytes34[i]);
}

ColourSet chosenColourSet(const ApplicationSettings& s, bool isMono) {
  // The display type is tested first, so the alternative switch has no effect on a monochrome
  // display.
  if (isMono) return ColourSet::kMono;
  return alternativeColourOn(s) ? ColourSet::kAlternative : ColourSet::kNormal;
}

int titleMode(const ApplicationSettings& s) { return settingsWord(s, kSetTitleMode); }
void setTitleMode(ApplicationSettings& s, int mode) { setSettingsWord(s, kSetTitleMode, static_cast<int16_t>(mode)); }
int loadingColumn(const ApplicationSettings& s) { return settingsWord(s, kSetLoadingColumn); }
int loadingRow(const ApplicationSettings& s) { return settingsWord(s, kSetLoadingRow); }
void setLoadingPosition(ApplicationSettings& s, int column, int row) {
  setSettingsWord(s, kSetLoadingColumn, static_cast<int16_t>(column));
  setSettingsWord(s, kSetLoadingRow, static_cast<int16_t>(row));
}
// A block without these words reads 0 for both, which fails the test; setLoadingPosition stores
// whatever it is given, so the range is checked only here.
bool loadingPositionValid(const ApplicationSettings& s) {
  int column = loadingColumn(s), row = loadingRow(s);
  return column >= 1 && column <= 80 && row >= 1 && row <= 25;
}
bool applicationScreenLayout(const ApplicationSettings& s) { return settingsWord(s, kSetApplicationScreen) != 0; }
bool indicatorOnTopSetting(const ApplicationSettings& s) { return settingsWord(s, kSetIndicatorOnTop) != 0; }
void setIndicatorOnTopSetting(ApplicationSettings& s, bool on) { setSettingsWord(s, kSetIndicatorOnTop, on ? 1 : 0); }
bool messagesAtBottomSetting(const ApplicationSettings& s) { return settingsWord(s, kSetMessagesAtBottom) != 0; }
void setMessagesAtBottomSetting(ApplicationSettings& s, bool on) { setSettingsWord(s, kSetMessagesAtBottom, on ? 1 : 0); }
bool framelessSetting(const ApplicationSettings& s) { return settingsWord(s, kSetFrameless) != 0; }
void setFramelessSetting(ApplicationSettings& s, bool on) { setSettingsWord(s, kSetFrameless, on ? 1 : 0); }
bool drillDownOption(const ApplicationSettings& s) { return settingsWord(s, kSetDrillDownOff) == 0; }
// Switching the option on stores a 0, yet that write still extends a shorter block to 854 bytes.
void setDrillDownOption(ApplicationSettings& s, bool on) { setSettingsWord(s, kSetDrillDownOff, on ? 0 : 1); }
void setApplicationScreenLayout(ApplicationSettings& s, bool on) {
  setSettingsWord(s, kSetApplicationScreen, on ? 1 : 0);
}
int breakOffState(const ApplicationSettings& s) { return settingsWord(s, kSetBreakOff); }
void setBreakOffState(ApplicationSettings& s, int state) {
  setSettingsWord(s, kSetBreakOff, static_cast<int16_t>(state));
}
bool quitConfirmation(const ApplicationSettings& s) { return settingsWord(s, kSetQuitConfirmation) != 0; }
void setQuitConfirmation(ApplicationSettings& s, bool on) { setSettingsWord(s, kSetQuitConfirmation, on ? 1 : 0); }
bool applicationFileFixed(const ApplicationSettings& s) { return settingsWord(s, kSetFileFixed) != 0; }
void setApplicationFileFixed(ApplicationSettings& s, bool on) { setSettingsWord(s, kSetFileFixed, on ? 1 : 0); }

namespace {

// A text of up to `chars` bytes at `offset`, ending at its first zero.
std::string fieldText(const ApplicationSettings& s, int offset, int chars) {
  std::string out;
  // The count ends a text that fills its field and has no zero, such as a four-character
  // extension.
  for (int i = 0; i < chars; ++i) {
    uint8_t c = settingsByte(s, offset + i);
    if (c == 0) break;
    out += static_cast<char>(c);
  }
  return out;
}

// Writes `bytes` bytes: the text, cut to `chars`, then zeros.
void setFieldText(ApplicationSettings& s, int offset, int bytes, int chars, std::string_view text) {
  for (int i = 0; i < bytes; ++i) {
    bool inside = static_cast<size_t>(i) < text.size() && i < chars;
    setSettingsByte(s, offset + i, inside ? static_cast<uint8_t>(text[static_cast<size_t>(i)]) : 0);
  }
}

}  // namespace

std::string dataFileExtensionSetting(const ApplicationSettings& s) {
  return fieldText(s, kSetDataExtension, kDataExtensionBytes);
}
void setDataFileExtensionSetting(ApplicationSettings& s, std::string_view extension) {
  setFieldText(s, kSetDataExtension, kDataExtensionBytes, kDataExtensionBytes, extension);
}

std::string defaultDirectorySetting(const ApplicationSettings& s) {
  return fieldText(s, kSetDefaultDirectory, kDefaultDirectoryBytes - 1);
}
void setDefaultDirectorySetting(ApplicationSettings& s, std::string_view directory) {
  setFieldText(s, kSetDefaultDirectory, kDefaultDirectoryBytes, kDefaultDirectoryBytes - 1, directory);
}

std::string settingsPassword(const ApplicationSettings& s) {
  std::string out;
  // The length test is needed because settingsByte gives 0 past the end, and 0 combined with the
  // pattern would come out as password characters.
  for (int i = 0; i < kPasswordBytes && kSetPassword + i < settingsLength(s); ++i) {
    uint8_t c = static_cast<uint8_t>(settingsByte(s, kSetPassword + i) ^ kPasswordMask[i]);
    if (c == 0) break;
    out += static_cast<char>(c);
  }
  return out;
}

// All 20 bytes are written even for a short password, so nothing of a longer earlier one remains.
// The unused positions hold the pattern itself, which unmasks to zero and ends the text in
// settingsPassword.
void setSettingsPassword(ApplicationSettings& s, std::string_view password) {
  for (int i = 0; i < kPasswordBytes; ++i) {
    uint8_t c = static_cast<size_t>(i) < password.size() ? static_cast<uint8_t>(password[static_cast<size_t>(i)]) : 0;
    setSettingsByte(s, kSetPassword + i, static_cast<uint8_t>(c ^ kPasswordMask[i]));
  }
}
