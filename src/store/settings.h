// The application's settings block: one global record, `appSettings`.
//
// Owns the block's bytes as the application file carries them (length word
// first; 494 bytes in this version, but whatever length a file has is kept
// up to kSettingsMaxBytes) and the named accessors for the fields that the
// start-up, the screen, the file commands and the macro commands read.
// Bytes that no accessor names belong to the modules that use them and are
// kept exactly as read, so a save writes them back unchanged. It sits in
// store/ so that every subsystem can read it; it touches nothing else.
//
// The password field is held masked in memory (XOR with a fixed 20-byte
// pattern) and unmasked only by settingsPassword and when the block is
// written to a file. Nothing here logs or prints it.
//
//   offset  0    2        12  34   40   48   50   62      96      130     164
//          +----+--------+---+----+----+----+----+-------+-------+-------+----
//          |len |display |alt|cols|line|save|lock|alt set|normal |mono   |title
//          |    |flags x5|   |    |    |    |    |34 b   |34 b   |34 b   |mode
//          +----+--------+---+----+----+----+----+-------+-------+-------+----
//   166 loading column, 168 loading row, 184 application screen, 192 break
//   off, 208 quit confirmation, 222 file fixed, 240 data-file extension
//   (4 bytes), 246 password (20 bytes); this engine's words from 494 on
//   (the panel marks, the international settings, the hidden columns, the
//   recorded defaults, the drill-down option at 852)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int kSettingsBlockBytes = 494;   // this version's length
constexpr int kSettingsMinBytes = 2;       // the length word alone
constexpr int kSettingsMaxBytes = 8192;    // a longer block is damage
constexpr int kColourSetBytes = 34;
constexpr int kDisplayFlagCount = 5;
constexpr int kDataExtensionBytes = 4;
constexpr int kPasswordBytes = 20;
constexpr int kDefaultDirectoryBytes = 256;   // 255 characters and the terminator

enum SettingsOffset : int {
  kSetLength = 0,
  kSetDisplayFlags = 2,          // 5 words: isVga, isEga, isColour, isMono, isHercules
  kSetAlternativeColour = 12,
  kSetScreenColumns = 34,
  kSetScreenLines = 40,          // number of the last screen line
  kSetSavingSwitches = 48,       // bit 0 compression, bit 1 scrambling
  kSetEditLocks = 50,
  kSetAlternativeColours = 62,   // 34 bytes each
  kSetNormalColours = 96,
  kSetMonoColours = 130,
  kSetTitleMode = 164,
  kSetLoadingColumn = 166,       // 1..80
  kSetLoadingRow = 168,          // 1..25
  kSetApplicationScreen = 184,   // non-zero: pull-down menus with a bar
  kSetBreakOff = 192,
  kSetQuitConfirmation = 208,
  kSetFileFixed = 222,
  kSetDataExtension = 240,       // up to 4 bytes, zero-terminated when shorter
  kSetPassword = 246,            // 20 bytes
  // Words of this engine after the block of the file format's version: a
  // block of 494 bytes reads them as 0 (the layout's defaults), and one
  // that carries them keeps them through every load and save.
  kSetIndicatorOnTop = 494,      // the mode indicator on row 1
  kSetMessagesAtBottom = 496,    // messages on the bottom line
  kSetFrameless = 498,           // frame off gives the cells the frame's columns
  // The international settings (0 in a field: the built-in value).
  kSetPunctuation = 500,         // punctuation code 1..8
  kSetCurrency = 502,            // 16 bytes: up to 15 characters, zero-terminated
  kSetCurrencyPrefix = 518,      // 1 before the digits, 2 after them
  kSetNegativeParens = 520,      // 1 parentheses, 2 the sign
  kSetDateIntl = 522,            // 1..4
  kSetTimeIntl = 524,            // 1..4
  kSetZeroDisplay = 526,         // 1 zeros shown, 2 blank, 3 the zero label
  // Hidden columns: 32 words, eight columns to a word (column n is bit
  // (n - 1) mod 8 of word (n - 1) / 8), as the windows keep them.
  kSetHiddenColumns = 528,
  // The default settings that the settings command records: the current
  // window's default column width, the punctuation code (0: none matched)
  // and the current directory, zero-terminated (0 in the width: never
  // recorded).
  kSetDefaultColumnWidth = 592,
  kSetDefaultPunctuation = 594,
  kSetDefaultDirectory = 596,    // kDefaultDirectoryBytes bytes
  // The drill-down option, kept turned round so that a block without the
  // word reads as on: non-zero turns drilling with keys and {DRILL} off.
  kSetDrillDownOff = 852,
  kSetEngineWordsEnd = 854,
};

// Saving switches.
constexpr int kSaveCompressed = 0x01;
constexpr int kSaveScrambled = 0x02;

// Title mode 2: after loading, message 39 at the loading-message position
// and a wait for a key.
constexpr int kTitleModeWaitForKey = 2;

// Edit locks come in pairs: bit n forbids the change always, bit n + 4
// only while the user has the keyboard.
enum EditLock : int {
  kLockCreateCells = 0,
  kLockUnstyledChange = 1,   // a cell whose style lacks attrWord 0x0400
  kLockPlainLabels = 2,      // sorting, splitting runs
  kLockReplaceLabel = 3,     // a plain label replaced by anything but text
};

enum class ColourSet : uint8_t { kAlternative, kNormal, kMono };

struct ApplicationSettings {
  // The block as read, length word first (kept equal to bytes.size());
  // the password bytes masked.
  std::vector<uint8_t> bytes;
};
extern ApplicationSettings appSettings;

// A fresh block of this version: length 494, 80 screen columns, last line
// 24, the built-in colour sets, everything else 0.
ApplicationSettings defaultSettings();

// Takes a block as the file carries it (n bytes, length word first; the
// word must equal n). False for a length outside 2..kSettingsMaxBytes or
// one that disagrees with the word.
bool settingsFromFile(ApplicationSettings* settings, const uint8_t* data, size_t n);
// The bytes to write to a file: the password unmasked and, when
// `zeroDisplayFlags`, the display-class words cleared (a save writes them
// as zeros; the machine's values replace them at every load).
std::vector<uint8_t> settingsFileImage(const ApplicationSettings& settings, bool zeroDisplayFlags = true);

// Any word or byte; outside the block reads 0. A write outside the block
// grows it (and its length word) with zeros up to the field.
int16_t settingsWord(const ApplicationSettings& s, int offset);
void setSettingsWord(ApplicationSettings& s, int offset, int16_t value);
uint8_t settingsByte(const ApplicationSettings& s, int offset);
void setSettingsByte(ApplicationSettings& s, int offset, uint8_t value);
int settingsLength(const ApplicationSettings& s);

// Named fields.
int16_t displayFlag(const ApplicationSettings& s, int index);   // 0..4
void setDisplayFlags(ApplicationSettings& s, bool vga, bool ega, bool colour, bool mono, bool hercules);
bool alternativeColourOn(const ApplicationSettings& s);
void setAlternativeColourOn(ApplicationSettings& s, bool on);
int screenColumnsSetting(const ApplicationSettings& s);
void setScreenColumnsSetting(ApplicationSettings& s, int columns);
int screenLineSetting(const ApplicationSettings& s);
void setScreenLineSetting(ApplicationSettings& s, int lastLine);
// The last screen line limited to what the display can show: at most 42
// unless VGA, at most 24 unless VGA or EGA.
int limitedScreenLine(int lastLine, bool isVga, bool isEga);
int savingSwitches(const ApplicationSettings& s);
void setSavingSwitches(ApplicationSettings& s, int switches);
bool compressionOn(const ApplicationSettings& s);
bool scramblingOn(const ApplicationSettings& s);
int editLocks(const ApplicationSettings& s);
void setEditLocks(ApplicationSettings& s, int locks);
// Whether `lock` forbids the change now; `atKeyboard` is true when no
// macro runs or a macro waits for input.
bool editLockForbids(const ApplicationSettings& s, EditLock lock, bool atKeyboard);
// The 34 attribute bytes of a set (zeros where the block is too short).
std::vector<uint8_t> colourSet(const ApplicationSettings& s, ColourSet set);
void setColourSet(ApplicationSettings& s, ColourSet set, const uint8_t* bytes34);
// The set that becomes the active colour table: mono on a monochrome
// display, else the alternative set when it is switched on, else normal.
ColourSet chosenColourSet(const ApplicationSettings& s, bool isMono);
int titleMode(const ApplicationSettings& s);
void setTitleMode(ApplicationSettings& s, int mode);
int loadingColumn(const ApplicationSettings& s);
int loadingRow(const ApplicationSettings& s);
void setLoadingPosition(ApplicationSettings& s, int column, int row);
// Column 1..80 and row 1..25.
bool loadingPositionValid(const ApplicationSettings& s);
bool applicationScreenLayout(const ApplicationSettings& s);
void setApplicationScreenLayout(ApplicationSettings& s, bool on);
// The panel and layout marks of the extension words.
bool indicatorOnTopSetting(const ApplicationSettings& s);
void setIndicatorOnTopSetting(ApplicationSettings& s, bool on);
bool messagesAtBottomSetting(const ApplicationSettings& s);
void setMessagesAtBottomSetting(ApplicationSettings& s, bool on);
bool framelessSetting(const ApplicationSettings& s);
void setFramelessSetting(ApplicationSettings& s, bool on);
// Whether the user may drill into the drill-down table's ranges (on
// unless the application turns it off).
bool drillDownOption(const ApplicationSettings& s);
void setDrillDownOption(ApplicationSettings& s, bool on);
int breakOffState(const ApplicationSettings& s);
void setBreakOffState(ApplicationSettings& s, int state);
bool quitConfirmation(const ApplicationSettings& s);
void setQuitConfirmation(ApplicationSettings& s, bool on);
bool applicationFileFixed(const ApplicationSettings& s);
void setApplicationFileFixed(ApplicationSettings& s, bool on);
// Up to 4 characters, without the dot.
std::string dataFileExtensionSetting(const ApplicationSettings& s);
void setDataFileExtensionSetting(ApplicationSettings& s, std::string_view extension);
// The recorded default directory; a longer path is cut to 255 characters.
std::string defaultDirectorySetting(const ApplicationSettings& s);
void setDefaultDirectorySetting(ApplicationSettings& s, std::string_view directory);
// The password unmasked, up to its first zero byte (at most 20 characters).
std::string settingsPassword(const ApplicationSettings& s);
// Stores up to 20 characters, masked; the rest of the field is zeroed.
void setSettingsPassword(ApplicationSettings& s, std::string_view password);

// The built-in colour tables: the colour column (alternative set) and the
// mono column (normal and monochrome sets) of the colour table.
extern const uint8_t kBuiltInColourColumn[kColourSetBytes];
extern const uint8_t kBuiltInMonoColumn[kColourSetBytes];
