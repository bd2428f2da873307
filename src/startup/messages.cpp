// The message catalogue, its cache and the message path.
#include "startup/messages.h"

#include <array>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

namespace {

struct BuiltIn {
  int number;
  const char* text;
};

// Searched from the top by builtInMessage, so the order is free, but a repeated number would hide
// its later entry.
constexpr BuiltIn kBuiltIn[] = {
    {34, "Correct Syntax is"},
    {35, "ProgramName"},
    {161, "[DataFileName]"},
    {364, "File not found"},
    {123, " Loading. Please Wait... "},
    {43, "Invalid Password"},
    {354, "Out of memory"},
    {104, "Can't open "},
    {105, "Found Improper Version of "},
    {261, "Out of memory. Press [Enter] and save your data"},
    {375, "Not a valid input file"},
    {370, "Not enough conventional memory for virtual buffers"},
    {350, "All VM buffers are locked"},
    {351, "All EMS buffers are locked"},
    {353, "Unexpected EMM error"},
    {382, "Can't open file"},
    {383, "File seek error"},
    {410, "Not enough disk space"},
};

const MessageSource* g_source = nullptr;
std::array<MessageCacheSlot, kMessageCacheSlots> g_cache;
MessageTrapHook g_trap = nullptr;
MessageBoxHook g_box = plainMessageBox;
std::string g_last;
int g_lastNumber = 0;
// False when the catalogue had no text for the last message; g_last then holds at most the detail
// and value, and g_lastNumber is needed to name it.
bool g_lastHadText = true;
bool g_echo = false;
// What the user was told since the main loop last took a key, as said on
// standard error (the newest few).
constexpr size_t kRecentMessages = 8;
std::vector<std::string> g_recent;

// A text composed without a catalogue entry begins with its separator, so it joins straight onto
// the number: if 900 has no text, the detail "A.DAT" arrives as ": A.DAT" and gives "message 900:
// A.DAT".
std::string forConsole(const std::string& text, int number, bool hadText) {
  if (hadText) return text;
  return "message " + std::to_string(number) + text;
}

// Use counts stop at 32767; wrapping to 0 would make the most used slot the next one replaced.
constexpr uint16_t kUsesLimit = 0x7FFF;

// The cached text of an on-file message; reads it into a slot on a miss.
bool cachedMessage(int number, std::string* text) {
  // Number 0 marks a free slot, so looking up 0 would match one and give an empty text.
  // messageText keeps 0 out, and also makes sure that g_source is set before a miss uses it.
  for (auto& slot : g_cache) {
    if (slot.number == number) {
      if (slot.uses < kUsesLimit) ++slot.uses;
      *text = slot.text;
      return true;
    }
  }
  std::string read;
  // A failed read leaves the cache as it was, so the number is asked for again at the next call.
  if (!g_source->readFromFile || !g_source->readFromFile(number, &read)) return false;
  if (read.size() > kMessageChars) read.resize(kMessageChars);
  // The first free slot, else the least used (the first on ties).
  MessageCacheSlot* victim = nullptr;
  for (auto& slot : g_cache) {
    if (slot.number == 0) {
      victim = &slot;
      break;
    }
    if (!victim || slot.uses < victim->uses) victim = &slot;
  }
  victim->number = number;
  victim->uses = 1;
  victim->text = read;
  *text = std::move(read);
  return true;
}

}  // namespace

void setMessageSource(const MessageSource* source) {
  // Only the pointer is kept, so the source must stay alive while installed. The cache is emptied
  // because its slots are keyed by number alone and would still answer with the former table's
  // texts.
  g_source = source;
  resetMessageCache();
}

void resetMessageCache() { g_cache.fill(MessageCacheSlot{}); }

// A negative index becomes a huge size_t, so at() throws for it as it does for 40 and above.
const MessageCacheSlot& messageCacheSlot(int index) { return g_cache.at(static_cast<size_t>(index)); }

const char* builtInMessage(int number) {
  for (const auto& b : kBuiltIn)
    if (b.number == number) return b.text;
  return nullptr;
}

std::string messageText(int number) {
  std::string text;
  if (g_source && number != 0) {
    if (g_source->resident && g_source->resident(number, &text)) return text;
    if (cachedMessage(number, &text)) return text;
  }
  const char* builtIn = builtInMessage(number);
  return builtIn ? std::string(builtIn) : std::string();
}

namespace {

// "File not found" with the detail "A.DAT" and the value 5 gives "File not found: A.DAT 5".
std::string composeFrom(std::string text, std::string_view detail, bool withNumber, long value) {
  if (!detail.empty()) {
    text += ": ";
    text += detail;
  }
  if (withNumber) {
    text += ' ';
    text += std::to_string(value);
  }
  return text;
}

void show(const std::string& text, int number, bool hadText) {
  // A message the trap takes is neither remembered, listed as recent, echoed nor boxed.
  if (g_trap && g_trap(text)) return;
  g_last = text;
  g_lastNumber = number;
  g_lastHadText = hadText;
  // A message the catalogue has no text for still says which it was, so
  // that the user sees more than an empty line.
  std::string said = forConsole(text, number, hadText);
  if (g_recent.size() == kRecentMessages) g_recent.erase(g_recent.begin());
  g_recent.push_back(said);
  if (g_echo) consoleError("talyx: " + cp437ToUtf8(said) + "\n");
  // Comes last because the plain box waits for a key; the message is already recorded and echoed
  // if the run ends during that wait.
  if (g_box) g_box(said);
}

void showNumbered(int number, std::string_view detail, bool withNumber, long value) {
  std::string base = messageText(number);
  // Tested before composing, since a detail or value would make the text non-empty even without a
  // catalogue entry.
  bool hadText = !base.empty();
  show(composeFrom(std::move(base), detail, withNumber, value), number, hadText);
}

}  // namespace

std::string composeMessage(int number, std::string_view detail, bool withNumber, long value) {
  return composeFrom(messageText(number), detail, withNumber, value);
}

void showComposedMessage(const std::string& text) { show(text, 0, true); }
void showMessage(int number) { showNumbered(number, {}, false, 0); }
void showMessageWithName(int number, std::string_view name) { showNumbered(number, name, false, 0); }
void showComposedMessageNumbered(int number, std::string_view detail, long value) {
  showNumbered(number, detail, true, value);
}
// Code 1 gives 350 and code 5 gives 354, "Out of memory" unless the application's table has its
// own text.
void showError(int code) { showMessage(kMsgStoreErrorBase + code); }

void setMessageTrapHook(MessageTrapHook hook) { g_trap = hook; }
void setMessageBoxHook(MessageBoxHook hook) { g_box = hook ? hook : plainMessageBox; }

void plainMessageBox(const std::string& text) {
  std::string line = text.substr(0, kScreenColumns);
  line.resize(kScreenColumns, ' ');
  screenWrite(0, 0, line, 0x4F);
  screenFlush();
  soundBeep();
  for (;;) {
    BiosKey key = 0;
    if (!keyboardRead(&key)) break;   // a key script ended: go on as after Enter
    if (breakFlag()) break;
    uint8_t ch = key & 0xFF;
    if (ch == '\r' || ch == 27) break;
    soundBeep();
  }
  // The line stays until the next repaint of the panel draws over it.
}

const std::string& lastMessageShown() { return g_last; }

std::string lastMessageForConsole() {
  // Empty means nothing was shown only while the flag is true; a message with neither text nor
  // detail is empty too, but is still named by its number.
  if (g_last.empty() && g_lastHadText) return {};
  return forConsole(g_last, g_lastNumber, g_lastHadText);
}

void setMessageEcho(bool on) { g_echo = on; }
bool messageEchoOn() { return g_echo; }
const std::vector<std::string>& recentMessages() { return g_recent; }
void clearRecentMessages() { g_recent.clear(); }

void clearLastMessageShown() {
  g_last.clear();
  g_lastNumber = 0;
  // Must return to true, or lastMessageForConsole would report "message 0" after a clear.
  g_lastHadText = true;
}
