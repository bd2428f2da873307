// The message catalogue and the message path.
//
// Owns the eighteen built-in texts, the 40-slot cache of messages read
// from the application file, and `showMessage` and its variants, through
// which every module reports to the user. The application's message table
// is reached through a MessageSource that the application-file loader
// installs; until then only the built-in texts exist and every other
// number gives the empty text.
//
// Showing a message: the text is composed (message text, then optionally
// ": " and a detail text, a blank and a number), a macro error trap may
// take it, otherwise the message box shows it and waits for Enter or Esc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

constexpr int kMessageChars = 80;
constexpr int kMessageCacheSlots = 40;

// Built-in message numbers.
enum MessageNumber : int {
  kMsgCorrectSyntax = 34,
  kMsgProgramName = 35,
  kMsgDataFileName = 161,
  kMsgFileNotFound = 364,
  kMsgLoading = 123,
  kMsgInvalidPassword = 43,
  kMsgOutOfMemory = 354,
  kMsgCantOpen = 104,
  kMsgImproperVersion = 105,
  kMsgOutOfMemorySave = 261,
  kMsgNotValidInput = 375,
  kMsgNoConventionalMemory = 370,
  kMsgAllVmLocked = 350,
  kMsgAllEmsLocked = 351,
  kMsgEmmError = 353,
  kMsgCantOpenFile = 382,
  kMsgSeekError = 383,
  kMsgNotEnoughDisk = 410,
  // Not built in; the application's table holds their texts.
  kMsgStackNotEmpty = 1,
  kMsgAssertion = 381,
  kMsgStoreErrorBase = 349,
};

// The application's message table.
struct MessageSource {
  // A message kept in the table itself (never cached): its text, or false.
  bool (*resident)(int number, std::string* text);
  // Reads a message kept on file (at most 80 characters); false when the
  // table lacks the number.
  bool (*readFromFile)(int number, std::string* text);
};
void setMessageSource(const MessageSource* source);
// Empties the cache (a new application, or a new table).
void resetMessageCache();

// The built-in text of a number, or nullptr.
const char* builtInMessage(int number);
// The text of message n: the application's table when it holds n, else
// the built-in text, else "".
std::string messageText(int number);

// Cache figures for tests.
struct MessageCacheSlot {
  int number = 0;        // 0: free
  uint16_t uses = 0;
  std::string text;
};
const MessageCacheSlot& messageCacheSlot(int index);

// Composition: message text, then ": " and `detail` when `detail` is not
// empty, then a blank and `number` when `withNumber`.
std::string composeMessage(int number, std::string_view detail = {}, bool withNumber = false, long value = 0);

void showMessage(int number);
void showMessageWithName(int number, std::string_view name);
void showError(int code);               // message 349 + code
// Message n, ": " and `detail` (when not empty), a blank and `value`.
void showComposedMessageNumbered(int number, std::string_view detail, long value);
// Shows an already composed text.
void showComposedMessage(const std::string& text);

// Hooks of the modules above. The trap hook (macro error trap) gets the text
// first and gives true when it took it; the box hook draws and waits.
using MessageTrapHook = bool (*)(const std::string& text);
using MessageBoxHook = void (*)(const std::string& text);
void setMessageTrapHook(MessageTrapHook hook);
void setMessageBoxHook(MessageBoxHook hook);

// The built-in message box: the text on the first screen row, padded or
// cut to the width; beeps and reads keys until Enter or Esc (other keys
// beep again), a break, or the end of a key script.
void plainMessageBox(const std::string& text);

// The last text shown, and the same as said on standard error after a
// fatal exit (a message without text is named by its number there).
const std::string& lastMessageShown();
std::string lastMessageForConsole();
void clearLastMessageShown();

// Headless runs say every message shown (not those a macro's error trap
// takes) on standard error as well, as "talyx: TEXT", when it is shown.
void setMessageEcho(bool on);
bool messageEchoOn();
// The messages shown since the main loop last took a key (the newest
// eight), as said on standard error: a fatal exit repeats them there, so
// that the reason survives the screen. The main loop empties the list.
const std::vector<std::string>& recentMessages();
void clearRecentMessages();
