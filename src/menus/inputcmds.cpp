// Input commands: the handlers and their registration table.
#include "menus/inputcmds.h"

#include <algorithm>
#include <cctype>

#include "macro/commands.h"
#include "macro/flow.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "menus/fileselect.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "screen/entry.h"
#include "screen/format.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "store/cellfunc.h"
#include "store/settings.h"

InputSettings inputSettings;
InputHooks inputHooks{};

namespace {

constexpr size_t kPromptMax = 80;
constexpr int kPasswordMax = kPasswordBytes;
constexpr int kDefaultTextWidth = 72;

// While a command asks, keys come from the user although a macro runs;
// afterwards the flags are as they were (unless the macro was stopped
// meanwhile, which clears them).
class UserKeys {
 public:
  explicit UserKeys(int flags, bool exactly = false) : saved_(macro.inputFlags) {
    macro.inputFlags = exactly ? flags : (macro.inputFlags | flags);
  }
  ~UserKeys() { macro.inputFlags = macro.level > 0 ? saved_ : 0; }
  UserKeys(const UserKeys&) = delete;
  UserKeys& operator=(const UserKeys&) = delete;

 private:
  int saved_;
};

// A break while the user answered stopped the macros: nothing is stored.
bool stoppedByBreak() { return breakRequest() == kBreakHandled; }

CellAddress topLeft(const CellRange& r) {
  return CellAddress{std::min(r.firstColumn, r.lastColumn), std::min(r.firstRow, r.lastRow)};
}

bool targetCell(std::string_view text, CellAddress* at) {
  CellRange range{};
  if (!locationArgument(text, &range)) return false;
  *at = topLeft(range);
  return at->column >= 1 && at->row >= 1;
}

// The target's content as an entry to start from: a label's text, a
// number as the cell shows it; nothing for an empty cell, ERR or NA.
std::string currentContent(CellAddress at, bool* isLabel = nullptr) {
  if (isLabel) *isLabel = false;
  if (!findCell(at.column, at.row) || store.current == nullptr) return {};
  CellRecord record = *store.current;
  CellValue value = cellValueOf(record);
  switch (value.kind) {
    case CellValueKind::kLabel:
    case CellValueKind::kPlainLabel:
      if (isLabel) *isLabel = true;
      return value.text;
    case CellValueKind::kReal:
    case CellValueKind::kLong: {
      DisplayText shown;
      cellDisplayText(&record, kDefaultTextWidth, 0, &shown);
      std::string text(shown.view());
      size_t first = text.find_first_not_of(' ');
      size_t last = text.find_last_not_of(' ');
      return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    }
    default:
      return {};
  }
}

StackEntry errValue() {
  StackEntry e{};
  e.kind = ValueKind::kErr;
  return e;
}

bool storeErr(CellAddress at) { return valueToCell(at.column, at.row, errValue()); }

// ---- GETLABEL, GETNUMBER and their /X forms --------------------------------------------

enum class Answer : uint8_t { kLabel, kNumber };

struct AskResult {
  bool accepted = false;
  std::string text;
};

AskResult askLine(std::string_view prompt, std::string_view initial, EditKind kind = EditKind::kAnswer,
                  int maxLength = 0) {
  UserKeys keys(kInputEditor);
  EditRequest request;
  request.kind = kind;
  request.prompt = prompt;
  request.initialText = initial;
  request.maxLength = maxLength;
  EditResult result = editLineWith(request);
  return AskResult{result.accepted, result.text};
}

// The value of a typed formula (a number, ERR or NA); false for text and
// for a formula that gives no value.
bool typedNumber(const std::string& text, StackEntry* value) {
  int level = valueStack.level;
  bool number = evaluateArgument(text) && stackTop().kind != ValueKind::kString;
  if (number) *value = stackTop();
  valueStack.level = level;
  return number;
}

enum class Outcome : uint8_t { kStored, kCancelled, kBadTarget };

// Asks and stores. `oldForm`: a /XN answer that gives text is refused
// with the beep and asked again.
Outcome askAndStore(Answer answer, std::string_view prompt, CellAddress at, bool oldForm) {
  std::string initial = inputSettings.defaultEntry ? currentContent(at) : std::string();
  for (;;) {
    AskResult typed = askLine(prompt, initial);
    if (stoppedByBreak()) return Outcome::kCancelled;
    if (!typed.accepted) {
      if (inputSettings.defaultEntry) return Outcome::kCancelled;
      bool stored = answer == Answer::kLabel ? textToCell(at.column, at.row, "") : storeErr(at);
      if (!stored) return Outcome::kBadTarget;
      cellsChanged();
      return Outcome::kCancelled;
    }
    bool stored = false;
    if (answer == Answer::kLabel) {
      stored = textToCell(at.column, at.row, typed.text);
    } else {
      StackEntry value{};
      if (typedNumber(typed.text, &value)) {
        stored = valueToCell(at.column, at.row, value);
      } else if (oldForm) {
        errorBeep();
        continue;
      } else {
        stored = storeErr(at);
      }
    }
    if (!stored) return Outcome::kBadTarget;
    cellsChanged();
    return Outcome::kStored;
  }
}

int getLine(Answer answer, const CommandCall& call) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count < 1 || count > 2) return kCommandFailed;
  CellAddress at{};
  if (!targetCell(args.item[count - 1].text, &at)) return kCommandFailed;
  std::string prompt;
  if (count == 2) prompt = stringArgument(args.item[0].text).substr(0, kPromptMax);
  if (askAndStore(answer, prompt, at, false) == Outcome::kBadTarget) return kCommandFailed;
  return kKeyDone;
}

int inputGetLabel(const CommandCall& call) { return getLine(Answer::kLabel, call); }
int inputGetNumber(const CommandCall& call) { return getLine(Answer::kNumber, call); }

void oldInput(char letter, const std::string& prompt, CellAddress at) {
  Answer answer = letter == 'N' ? Answer::kNumber : Answer::kLabel;
  Outcome outcome = askAndStore(answer, std::string_view(prompt).substr(0, kPromptMax), at, true);
  if (outcome == Outcome::kBadTarget) macroError(kMsgMacroBadCommand);
  else if (outcome == Outcome::kCancelled && macro.level > 0) stopAllMacros();
}

// ---- GET and LOOK ----------------------------------------------------------------

// A key as {GET} writes it: Enter as "~", a key with a keyword as its
// brace group, a character as itself, anything else as nothing.
std::string keyAsText(int code) {
  if (code == kKeyEnter) return "~";
  return keywordText(code);
}

bool oneLocation(const CommandCall& call, CellAddress* at) {
  if (targetCell(wholeArgument(call.argument), at)) return true;
  macroError(kMsgMacroBadLocation);
  return false;
}

int inputGet(const CommandCall& call) {
  CellAddress at{};
  if (!oneLocation(call, &at)) return kKeyDone;
  int key = kKeyNone;
  {
    UserKeys keys(kInputEditor);
    macro.getWaiting = true;
    screenFlush();
    do key = nextKey();
    while (key == kKeyNone || key == kKeyDone);
    macro.getWaiting = false;
  }
  if (key == kKeyScriptEnd || stoppedByBreak()) return kKeyDone;
  if (!textToCell(at.column, at.row, keyAsText(key))) {
    macroError(kMsgMacroBadLocation);
    return kKeyDone;
  }
  cellsChanged();
  return kKeyDone;
}

int inputLook(const CommandCall& call) {
  CellAddress at{};
  if (!oneLocation(call, &at)) return kKeyDone;
  int key = kKeyNone;
  std::string text = peekKey(&key) ? keyAsText(key) : std::string();
  if (!textToCell(at.column, at.row, text)) {
    macroError(kMsgMacroBadLocation);
    return kKeyDone;
  }
  cellsChanged();
  return kKeyDone;
}

// ---- CHARCODE -------------------------------------------------------------------

int inputCharCode(const CommandCall& call) {
  MacroArguments args;
  if (splitArguments(call.argument, &args) != 1) return kCommandFailed;
  int number = 0;
  // Only command numbers go: a character or key code is refused.
  if (!numberArgument(args.item[0].text, &number) || (number != 0 && number < 1000)) {
    errorBeep();
    return kKeyDone;
  }
  return number == 0 ? kKeyDone : number;
}

// ---- GETRANGE -------------------------------------------------------------------

int inputGetRange(const CommandCall& call) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count < 1 || count > 2) return kCommandFailed;
  CellAddress at{};
  if (!targetCell(args.item[count - 1].text, &at)) return kCommandFailed;
  std::string prompt = count == 2 ? stringArgument(args.item[0].text).substr(0, kPromptMax)
                                  : panelMessageText(kMsgRangePrompt);
  CellRange offered{};
  bool hasOffer = false;
  if (inputSettings.defaultEntry) {
    bool isLabel = false;
    std::string text = currentContent(at, &isLabel);
    hasOffer = isLabel && parseRange(text, &offered);
  }
  CellRange range{};
  bool accepted = false;
  {
    UserKeys keys(kInputGetRange, true);
    accepted = promptRangeWithText(prompt, &range, hasOffer ? &offered : nullptr);
  }
  if (stoppedByBreak()) return kKeyDone;
  if (!accepted && inputSettings.defaultEntry) return kKeyDone;
  std::string text;
  if (accepted) {
    text = addressText(CellAddress{range.firstColumn, range.firstRow}) + ".." +
           addressText(CellAddress{range.lastColumn, range.lastRow});
  }
  if (!textToCell(at.column, at.row, text)) return kCommandFailed;
  cellsChanged();
  return kKeyDone;
}

// ---- GETPASSWORD ------------------------------------------------------------------

std::string upperCased(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

int inputGetPassword(const CommandCall&) {
  AskResult typed = askLine(panelMessageText(kMsgPasswordPrompt), {}, EditKind::kSecret, kPasswordMax);
  if (stoppedByBreak() || macro.level < 1) return kKeyDone;
  // The stored password is unmasked for this comparison only.
  bool right = typed.accepted && upperCased(typed.text) == upperCased(settingsPassword(appSettings));
  if (!right) skipRestOfCell();
  return kKeyDone;
}

// ---- default entry ------------------------------------------------------------------

int inputDefaultOn(const CommandCall&) {
  inputSettings.defaultEntry = true;
  return kKeyDone;
}

int inputDefaultOff(const CommandCall&) {
  inputSettings.defaultEntry = false;
  return kKeyDone;
}

// ---- GETFILE and FEXISTREPL ---------------------------------------------------------

int inputGetFile(const CommandCall& call) {
  MacroArguments args;
  if (splitArguments(call.argument, &args) != 3) return kCommandFailed;
  CellAddress at{};
  if (!targetCell(args.item[2].text, &at)) return kCommandFailed;
  std::string defaultName = stringArgument(args.item[1].text);
  std::string pattern = stringArgument(args.item[0].text);
  if (pattern.size() > kSelectorPatternMax) return kCommandFailed;
  std::string chosen;
  bool picked = false;
  {
    UserKeys keys(kInputEditor);
    picked = selectFile(pattern, defaultName, panelMessageText(kMsgFileSelectorPrompt), &chosen);
  }
  if (!picked || stoppedByBreak()) return kKeyDone;
  if (!textToCell(at.column, at.row, chosen)) return kCommandFailed;
  cellsChanged();
  return kKeyDone;
}

// The replace question on the panel line while no dialog asks it: the
// name and a question mark; R replaces, B backs up, Esc cancels.
int askReplaceOnPanel(const std::string& name) {
  UserKeys keys(kInputEditor);
  std::string prompt = name + "? ";
  for (;;) {
    EditRequest request;
    request.kind = EditKind::kAnswer;
    request.prompt = prompt;
    request.maxLength = 1;
    EditResult result = editLineWith(request);
    if (!result.accepted) return 0;
    std::string answer = upperCased(result.text);
    if (answer == "R") return kReplaceAnswer;
    if (answer == "B") return kBackUpAnswer;
    errorBeep();
  }
}

std::string withExtension(const std::string& path, std::string_view extension) {
  std::string_view old = pathExtension(path);
  std::string base = old.empty() ? path : path.substr(0, path.size() - old.size() - 1);
  return base + "." + std::string(extension);
}

bool letGo(const std::string& path) { return !inputHooks.letGoOfRunFile || inputHooks.letGoOfRunFile(path); }

// A failed file operation: its message with the name.
void fileFailure(int number, const std::string& path) {
  reportThroughMessagePath(panelMessageText(number) + ": " + path);
}

// Deleting a file the engine's way (the run's own files are let go first).
bool deleteTheFile(const std::string& path) {
  if (!letGo(path)) return false;
  if (fileDelete(path)) return true;
  fileFailure(fileLastError() == kAccessDenied ? kMsgDeleteDenied : kMsgDeleteNotFound, path);
  return false;
}

}  // namespace

int carryOutReplaceAnswer(const std::string& path, int answer) {
  if (answer == kReplaceAnswer) return deleteTheFile(path) ? 0 : 1;
  if (answer != kBackUpAnswer) return 1;
  if (!letGo(path)) return 1;
  std::string backup = withExtension(path, "BAK");
  std::string existing = fileFindCaseless(backup);
  if ((!existing.empty() && !fileDelete(existing)) || !fileRename(path, backup)) {
    fileFailure(kMsgBackupFailed, backup);
    return 1;
  }
  return 0;
}

namespace {

// The question the engine wires in (the application's "FER" menu); the
// panel line asks without it, or when the application has no such menu.
int askReplace(const std::string& path) {
  int answer = inputHooks.replaceQuestion ? inputHooks.replaceQuestion(path) : -1;
  return answer >= 0 ? answer : askReplaceOnPanel(path);
}

// 0 when the caller may now write the file, 1 when not.
int replaceOrBackUp(const std::string& path) {
  int answer = askReplace(path);
  inputSettings.lastDialogResult = answer;
  return carryOutReplaceAnswer(path, answer);
}

int inputFileExistsReplace(const CommandCall& call) {
  MacroArguments args;
  if (splitArguments(call.argument, &args) != 2) return kCommandFailed;
  CellAddress at{};
  if (!targetCell(args.item[1].text, &at)) return kCommandFailed;
  // Linux names keep their case: the file is looked up without regard
  // to the case of its name instead.
  std::string path = fileFindCaseless(fullPath(stringArgument(args.item[0].text)));
  int result = path.empty() ? 0 : replaceOrBackUp(path);
  if (!numberToCell(at.column, at.row, result)) return kCommandFailed;
  cellsChanged();
  return kKeyDone;
}

// ---- the family's registration table ---------------------------------------------------

constexpr MacroCommandEntry kInputCommands[] = {
    {270, "GET", inputGet},                     // one key into a cell
    {271, "GETLABEL", inputGetLabel},           // a typed label into a cell
    {272, "GETNUMBER", inputGetNumber},         // a typed number into a cell
    {273, "LOOK", inputLook},                   // a waiting key into a cell
    {906, "CHARCODE", inputCharCode},           // a code as a key
    {911, "GETDEFAULTON", inputDefaultOn},      // prompts offer the cell's content
    {912, "GETDEFAULTOFF", inputDefaultOff},    // prompts start empty
    {941, "GETFILE", inputGetFile},             // a file name from a list
    {942, "FEXISTREPL", inputFileExistsReplace},  // whether a file may be written
    {982, "GETPASSWORD", inputGetPassword},     // the application password, or the next row
    {983, "GETRANGE", inputGetRange},           // a pointed range into a cell
};

}  // namespace

bool registerInputCommands() {
  setOldInputCommand(oldInput);
  return registerMacroCommands(kInputCommands);
}

void resetInputCommands() { inputSettings = InputSettings{}; }
