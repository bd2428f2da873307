// The keyboard: BIOS-style keystrokes from the terminal or from a script.
//
// Owns the current key source and the scripted queue. A keystroke is the
// 16-bit BIOS word: scan code in the high byte, character in the low byte
// (0 for extended keys such as the arrows and function keys). The key-code
// layer above turns keystrokes into the engine's key codes, and reads the
// key scripts that `--keys` and tests type into the scripted queue here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using BiosKey = uint16_t;

constexpr BiosKey kBiosEnter = 0x1C0D;
constexpr BiosKey kBiosEscape = 0x011B;
constexpr BiosKey kBiosBackspace = 0x0E08;
constexpr BiosKey kBiosTab = 0x0F09;

// Shift-state bits of the BIOS data byte.
enum ShiftState : uint8_t {
  kShiftRight = 0x01,
  kShiftLeft = 0x02,
  kShiftCtrl = 0x04,
  kShiftAlt = 0x08,
  kShiftScrollLock = 0x10,
  kShiftNumLock = 0x20,
  kShiftCapsLock = 0x40,
  kShiftInsert = 0x80,
};

// A source of keystrokes. `read` gives false when the source has no more
// keys and never will (a script used up); a live keyboard waits instead.
struct KeySource {
  const char* name;
  bool (*hasKey)();
  bool (*read)(BiosKey* key);
  uint8_t (*shiftState)();
};

void keyboardUseSource(const KeySource* source);
const KeySource* keyboardSource();

// The BIOS keystroke for a character typed on a US keyboard (scan code and
// character), as the BIOS would give it.
BiosKey keystrokeForChar(uint8_t ch);

// The scripted source: its queue is filled by these; once it is empty,
// `read` gives false.
extern const KeySource kScriptSource;
void scriptKeysClear();
void scriptKeysAppend(const std::vector<BiosKey>& keys);
size_t scriptKeysLeft();
// The next scripted key without taking it; false when the queue is empty.
bool scriptKeysPeek(BiosKey* key);
// On: the scripted keys stand for a user who types each key when the
// screen asks for it (the engine's --keys), so the key fetch does not read
// them ahead. Off (the start): they are typed ahead as fast as a typist.
void scriptKeysSetTypedWhenAsked(bool on);
bool scriptKeysTypedWhenAsked();

bool keyboardHasKey();
// False when the source has ended.
bool keyboardRead(BiosKey* key);
uint8_t keyboardShiftState();
// A 101/102-key keyboard: always so on Linux.
bool keyboardEnhanced();
