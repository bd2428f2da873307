// Key sources and the key script reader.
#include "platform/keyboard.h"

#include <deque>

#include "platform/cp437.h"

namespace {

// Shared by the script functions below: keys join at the back and are taken from the front, so
// they come out in the order they were appended.
std::deque<BiosKey> g_script;
// Until another source is installed, reads come from the script queue, which starts empty, so an
// early read gives false instead of waiting.
const KeySource* g_source = &kScriptSource;
bool g_typedWhenAsked = false;

bool scriptHasKey() { return !g_script.empty(); }

bool scriptRead(BiosKey* key) {
  if (g_script.empty()) return false;
  *key = g_script.front();
  g_script.pop_front();
  return true;
}

uint8_t scriptShiftState() { return 0; }

// Scan codes of the US layout for the printable ASCII characters 32..126.
constexpr uint8_t kScanOfAscii[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  //  !"#$%&'()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 0-9:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // @A-O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // P-Z[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // `a-o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // p-z{|}~
};

}  // namespace

const KeySource kScriptSource = {"script", scriptHasKey, scriptRead, scriptShiftState};

// Null puts the script source back, so g_source is never null and the functions below may follow
// it unchecked.
void keyboardUseSource(const KeySource* source) { g_source = source ? source : &kScriptSource; }
const KeySource* keyboardSource() { return g_source; }

BiosKey keystrokeForChar(uint8_t ch) {
  // A line feed also becomes Enter, whose low byte is 13, so script text may end its lines either
  // way.
  if (ch == '\r' || ch == '\n') return kBiosEnter;
  if (ch == 27) return kBiosEscape;
  if (ch == 8) return kBiosBackspace;
  if (ch == 9) return kBiosTab;
  // For 'A' (65) the table entry at 65 - 32 = 33 is 0x1E, which gives 0x1E41; 'a' gives 0x1E61,
  // with the same scan code.
  if (ch >= 32 && ch <= 126) return static_cast<BiosKey>((kScanOfAscii[ch - 32] << 8) | ch);
  return ch;  // characters typed with Alt and the numeric pad carry no scan code
}

void scriptKeysClear() { g_script.clear(); }
void scriptKeysAppend(const std::vector<BiosKey>& keys) { g_script.insert(g_script.end(), keys.begin(), keys.end()); }
size_t scriptKeysLeft() { return g_script.size(); }
// Only stored here: the queue functions behave the same either way, and scriptKeysClear leaves the
// setting as it is.
void scriptKeysSetTypedWhenAsked(bool on) { g_typedWhenAsked = on; }
bool scriptKeysTypedWhenAsked() { return g_typedWhenAsked; }
bool scriptKeysPeek(BiosKey* key) {
  if (g_script.empty()) return false;
  *key = g_script.front();
  return true;
}

// A source may leave a function pointer null: it then has no key waiting, reads as ended, or
// reports no shift keys.
bool keyboardHasKey() { return g_source->hasKey && g_source->hasKey(); }
bool keyboardRead(BiosKey* key) { return g_source->read && g_source->read(key); }
uint8_t keyboardShiftState() { return g_source->shiftState ? g_source->shiftState() : 0; }
bool keyboardEnhanced() { return true; }
