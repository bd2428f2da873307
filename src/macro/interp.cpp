// The macro interpreter's state: levels, the cell buffer, loops, the error
// trap, breaks, the key ring, auto-start, and the argument helpers.
#include "macro/interp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "formula/parser.h"
#include "formula/recalc.h"
#include "macro/keycodes.h"
#include "platform/process.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "store/settings.h"

// Holds the state of running macros as a stack of levels and moves it on, from a location text
// resolved to a cell to the pushing, branching, returning and stopping of levels. The label of the
// running level's cell is read into one buffer shared by the levels, so loadLevelCell has to come
// before levelText. Messages and breaks meet in trapMessage, which either sends the macro to its
// trap cell or stops it. The argument helpers evaluate on the shared value stack; evaluateArgument
// leaves its result there for the caller to cut off, while the typed helpers built on it restore
// the level themselves.
MacroState macro;
MacroHooks macroHooks;

namespace {

constexpr const char* kBreakText = "Break";
constexpr int kMsgBadAddress = 359;   // store error 10

std::string messageOf(int number) { return macroHooks.messageText ? macroHooks.messageText(number) : std::string(); }

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Columns and rows are ordered separately, so a range written B5..D2 gives B2, a corner that was
// not named.
CellAddress topLeft(const CellRange& r) {
  return CellAddress{std::min(r.firstColumn, r.lastColumn), std::min(r.firstRow, r.lastRow)};
}

// What every way to level 0 does: menus close, flags, loops, the trap and
// the key-macro level go, and the screen catches up with the macro.
void finishMacro() {
  if (macroHooks.closeMenus) macroHooks.closeMenus();
  macro.inputFlags = 0;
  macro.loopCount = 0;
  macro.trap = ErrorTrap{};
  macro.keyMacroLevel = 0;
  macro.repeatCount = 0;
  macro.getWaiting = false;
  macro.bufferValid = false;
  // Comes last, and both callers have already set the level to 0, so the hook finds no macro
  // running and the state cleared.
  if (macroHooks.macroFinished) macroHooks.macroFinished();
}

// Unlike stopAllMacros this leaves the key ring and open forms alone. The level is zeroed before
// finishMacro so that its hooks see no running macro.
void dropAllLevels() {
  bool wasRunning = macro.level > 0;
  macro.level = 0;
  if (wasRunning) finishMacro();
}

void nestingError() {
  // The trap goes first; otherwise the report could be caught by it and the macro would go on at
  // the trap's cell.
  macro.trap = ErrorTrap{};
  reportThroughMessagePath(messageOf(kMsgMacroNesting));
  // The report itself may already have stopped the macro through trapMessage, hence the second
  // look at the level.
  if (macro.level > 0) stopAllMacros();
}

}  // namespace

// Before start-up has installed the message path, the trap alone: a
// message still stops a macro that has no trap.
void reportThroughMessagePath(const std::string& text) {
  if (macroHooks.showMessage) macroHooks.showMessage(text);
  else trapMessage(text);
}

int breakRequest() { return breakFlag(); }
namespace {
// Counts the breaks that handleBreak hands out as a key; a refused break or one already handled
// leaves it as it is.
int g_breaksDelivered = 0;
}  // namespace
int breaksDelivered() { return g_breaksDelivered; }
void setBreakRequest(int value) { setBreakFlag(value); }

// ---- the key ring ---------------------------------------------------------------

bool ringEmpty() { return macro.ring.read == macro.ring.write; }
// One slot stays free, since read == write already means empty. The ring therefore holds
// kKeyRingSize - 1 keys.
bool ringFull() { return (macro.ring.write + 1) % kKeyRingSize == macro.ring.read; }

// A full ring refuses the new key and keeps the older ones; the caller learns it from the false
// result.
bool ringPush(int code) {
  if (ringFull()) return false;
  macro.ring.codes[macro.ring.write] = int16_t(code);
  macro.ring.write = (macro.ring.write + 1) % kKeyRingSize;
  return true;
}

// Leaves *code untouched when the ring is empty, and ringPop relies on the same result before it
// moves the read index.
bool ringPeek(int* code) {
  if (ringEmpty()) return false;
  *code = macro.ring.codes[macro.ring.read];
  return true;
}

bool ringPop(int* code) {
  if (!ringPeek(code)) return false;
  macro.ring.read = (macro.ring.read + 1) % kKeyRingSize;
  return true;
}

void ringClear() { macro.ring.read = macro.ring.write = 0; }

// ---- macro cells ------------------------------------------------------------------

bool isMacroCell(int column, int row, std::string* text) {
  if (column < 1 || column > kLastSheetColumn || row < 1 || row > kLastSheetRow) return false;
  // findCell makes the cell the store's current one; the header and cellText below read that
  // current cell, so no other lookup may come between.
  if (!findCell(column, row) || store.current == nullptr) return false;
  CellHeader h = store.currentHeader;
  if (!isLabel(h) || valueState(h) != kValuePresent) return false;
  return cellText(text);
}

// Expects a running level. May move that level down: with an empty label in B5 and text in B6, the
// level ends at B6, position 0.
bool loadLevelCell() {
  MacroLevel& l = macro.levels[macro.level];
  // The buffer is known by its cell alone, so a branch within the same cell needs no new read,
  // while a return from a subroutine that loaded another cell reads the caller's cell again.
  if (macro.bufferValid && macro.bufferColumn == l.column && macro.bufferRow == l.row) return true;
  for (;;) {
    macro.bufferValid = false;
    // A blank cell, a number or a row past the sheet's end stops the walk down, and the buffer
    // stays invalid.
    if (!isMacroCell(l.column, l.row, &macro.cellText)) return false;
    if (!macro.cellText.empty()) break;
    // An empty label is passed over: the macro goes on in the row below.
    ++l.row;
    l.position = 0;
  }
  macro.bufferValid = true;
  macro.bufferColumn = l.column;
  macro.bufferRow = l.row;
  return true;
}

// A view into the shared buffer, not a copy: loading another cell replaces the text under it.
std::string_view levelText() { return macro.cellText; }
// Levels count from 1, so the result means a running level only while macro.level is at least 1.
MacroLevel& currentLevel() { return macro.levels[macro.level]; }

void skipRestOfCell() {
  if (macro.level < 1) return;
  MacroLevel& l = currentLevel();
  // Past the end of the text the reader moves on to the row below.
  l.position = UINT32_MAX;
}

// Keeps the place and text that macroError later adds to its message. Without an argument the
// command's cell text is used: /XG passes an empty argument and "/XGA5~". At level 0 the previous
// place stays.
void noteCommand(std::string_view argument, std::string_view cellTextFromCommand) {
  if (macro.level >= 1) {
    macro.commandColumn = currentLevel().column;
    macro.commandRow = currentLevel().row;
  }
  macro.commandText.assign(argument.empty() ? cellTextFromCommand : argument);
}

// ---- levels -----------------------------------------------------------------------

bool resolveMacroLocation(std::string_view location, CellAddress* at) {
  std::string_view text = trimBlanks(location);
  if (text.empty()) return false;
  CellRange range{};
  if (!parseRange(text, &range)) return false;
  *at = topLeft(range);
  return at->column >= 1 && at->row >= 1;
}

bool startMacroAt(CellAddress at) {
  // Levels run from 1 to kMaxMacroLevels inclusive, so the array needs an entry at that index too.
  // One call more ends the whole macro, not just the call.
  if (macro.level >= kMaxMacroLevels) {
    nestingError();
    return false;
  }
  bool first = macro.level == 0;
  if (first) {
    // The cells may have changed since the last macro read them.
    macro.bufferValid = false;
    if (macroHooks.macroStarted) macroHooks.macroStarted();
  }
  // Raised after the hook, so macroStarted still sees level 0. The entry below keeps its position,
  // which is where the caller resumes after returnFromLevel.
  ++macro.level;
  macro.levels[macro.level] = MacroLevel{at.column, at.row, 0, -1};
  return true;
}

bool startMacro(std::string_view location) {
  CellAddress at{};
  if (!resolveMacroLocation(location, &at)) return false;
  return startMacroAt(at);
}

bool callMacro(std::string_view location) { return startMacro(location); }

// Replaces the running level's place without touching callers or loops. The buffer needs no reset,
// because loadLevelCell compares the cell.
void branchMacroTo(CellAddress at) {
  if (macro.level < 1) return;
  MacroLevel& l = currentLevel();
  l.column = at.column;
  l.row = at.row;
  l.position = 0;
}

bool branchMacro(std::string_view location) {
  CellAddress at{};
  if (macro.level < 1 || !resolveMacroLocation(location, &at)) return false;
  branchMacroTo(at);
  return true;
}

void returnFromLevel() {
  if (macro.level < 1) return;
  // A key macro that ends gives the levels below it back their flags.
  if (macro.keyMacroLevel > 0 && macro.level == macro.keyMacroLevel) {
    macro.inputFlags = macro.keyMacroInputFlags;
    macro.keyMacroLevel = 0;
  }
  // The key-macro test above needs the old level number, so the step down follows it.
  --macro.level;
  if (macro.level == 0) finishMacro();
}

void stopAllMacros() {
  ringClear();
  if (macroHooks.closeForms) macroHooks.closeForms();
  macro.repeatCount = 0;
  if (macro.level > 0) {
    dropAllLevels();
  } else {
    // With no level running, finishMacro and its hooks are not called, so what may be left over is
    // cleared here.
    macro.inputFlags = 0;
    macro.loopCount = 0;
    macro.trap = ErrorTrap{};
  }
}

// Turns the running level into the lowest one, or into the key macro's level when one is active,
// so that the callers in between are forgotten. From level 3 without a key macro, the position
// moves to level 1 and the next return ends the macro.
void restartMacro() {
  if (macro.level < 1) return;
  int from = macro.level;
  int to = 1;
  if (macro.keyMacroLevel > 0 && macro.keyMacroLevel <= from) {
    to = macro.keyMacroLevel;
    macro.inputFlags = macro.keyMacroInputFlags;
    macro.keyMacroLevel = 0;
  } else if (macroHooks.closeMenus) {
    macroHooks.closeMenus();
  }
  macro.levels[to] = macro.levels[from];
  macro.levels[to].menuHandle = -1;
  macro.level = to;
  // Loops of the dropped callers go with them; those of the running
  // level stay with it.
  int kept = 0;
  // Packs the kept loops in place. Going from level 4 to 2, loops of level 1 stay, those of 2 and
  // 3 go, and those of 4 become loops of level 2.
  for (int i = 0; i < macro.loopCount; ++i) {
    ForLoop loop = macro.loops[i];
    if (loop.level < to) {
      macro.loops[kept++] = loop;
    } else if (loop.level == from) {
      loop.level = to;
      macro.loops[kept++] = loop;
    }
  }
  macro.loopCount = kept;
}

// An error in a command itself bypasses the trap, which is cleared before the report. The text
// reads as the message, the cell and the command, such as "... B7: /XGA5~", using what noteCommand
// stored last.
void macroError(int messageNumber) {
  macro.trap = ErrorTrap{};
  std::string text = messageOf(messageNumber);
  // The nesting message stands alone, without cell or command.
  if (messageNumber != kMsgMacroNesting) {
    text += ' ';
    text += addressText(CellAddress{macro.commandColumn, macro.commandRow});
    text += ": ";
    text += macro.commandText;
  }
  reportThroughMessagePath(text);
  if (macro.level > 0) stopAllMacros();
}

bool macroLevelRunning() { return macro.level > 0; }
int macroLevel() { return macro.level; }

void queueAutoStartMacros() {
  // Each start puts a level on top of the one before, so the last name runs first: \@, then \0,
  // then \1. A name that does not resolve is passed over.
  for (const char* name : {"\\1", "\\0", "\\@"}) startMacro(name);
}

void startEscapeMacro() {
  if (macro.level == 0) startMacro("\\1");
}

bool startAltLetterMacro(int code) {
  char letter = altLetter(code);
  CellAddress at{};
  char name[3] = {'\\', letter, 0};
  if (letter == 0 || !resolveMacroLocation(name, &at)) {
    errorBeep();
    return false;
  }
  // Done after the name has resolved, so a letter without a macro beeps and leaves the running
  // macro untouched.
  dropAllLevels();
  return startMacroAt(at);
}

void resetMacroInterpreter() {
  // The one field that survives the reset; the hooks live outside MacroState and stay installed as
  // well.
  int override = macro.overrideRunning;
  macro = MacroState{};
  macro.overrideRunning = override;
  macro.cellText.reserve(256);
}

// ---- the error trap and breaks ------------------------------------------------------

bool breaksHonoured() { return breakOffState(appSettings) == 0 && !macro.breakOff; }

// True means the trap has dealt with the message and the caller need not show it; false leaves the
// showing to the caller, with the macro stopped unless the call came from within the trap's own
// store.
bool trapMessage(const std::string& text) {
  // The store's own message while the trap's text is being stored is
  // shown as any message is.
  static bool storing = false;
  if (storing) return false;
  if (macro.level > 0 && macro.trap.branchColumn != 0) {
    // A copy, because macro.trap is cleared before the branch cell is used.
    ErrorTrap trap = macro.trap;
    macro.inputFlags = 0;
    if (trap.messageColumn >= 1) {
      storing = true;
      EntryResult stored = storeCellValue(trap.messageColumn, trap.messageRow, resultTextEntry(text));
      storing = false;
      if (stored != EntryResult::kStored) {
        // Cleared before the report, or the new message would come back to this trap and try the
        // same cell again. The bad-address message takes the place of the original one.
        macro.trap = ErrorTrap{};
        reportThroughMessagePath(messageOf(kMsgBadAddress) + ": " +
                        addressText(CellAddress{trap.messageColumn, trap.messageRow}));
        setBreakRequest(kBreakHandled);
        return true;
      }
      noteChangedCell(trap.messageColumn, trap.messageRow);
    }
    // The trap fires once.
    macro.trap = ErrorTrap{};
    macro.loopCount = 0;
    if (macroHooks.closeMenus) macroHooks.closeMenus();
    // The trap's cell runs as level 1 whatever level failed: after an error at level 4 the callers
    // are gone, and a return from the trap's macro ends it.
    macro.level = 1;
    macro.levels[1] = MacroLevel{trap.branchColumn, trap.branchRow, 0, -1};
    macro.repeatCount = 0;
    setBreakRequest(kBreakHandled);
    return true;
  }
  ringClear();
  if (macro.level > 0) stopAllMacros();
  return false;
}

int handleBreak() {
  if (breakRequest() == kBreakHandled) return 0;
  // Comes before the test for refused breaks, so waiting keys are dropped even when the break
  // itself only beeps.
  ringClear();
  if (!breaksHonoured()) {
    errorBeep();
    setBreakRequest(kBreakNone);
    return 0;
  }
  if (macro.level > 0) {
    // Without a trap this call stops the macro, and the block clears the input state left over.
    if (!trapMessage(kBreakText)) {
      macro.inputFlags = 0;
      macro.keyMacroLevel = 0;
      if (macroHooks.clearDrillRestriction) macroHooks.clearDrillRestriction();
      if (macroHooks.inputRangeOn && macroHooks.inputRangeOn() && macroHooks.endInputRange)
        macroHooks.endInputRange();
    }
    setBreakRequest(kBreakHandled);
  } else {
    // With no macro the break is the key 3 alone; the consumers cancel on it.
    setBreakRequest(kBreakNone);
  }
  ++g_breaksDelivered;
  // A trapped break gives the key too, so that a reader in the middle of input, such as
  // collectOperand, gives up its input.
  return kKeyBreakRequest;
}

// ---- arguments ------------------------------------------------------------------

int splitArguments(std::string_view text, MacroArguments* out, bool keepSecondAsWritten) {
  out->count = splitMacroArguments(text, international.argumentSeparator, keepSecondAsWritten, out->item);
  return out->count;
}

// Strips outer quotes and turns each doubled quote into one: "say ""hi""" becomes say "hi".
std::string wholeArgument(std::string_view text) {
  std::string_view t = trimBlanks(text);
  // The length test keeps a lone quote, which is both first and last character, from being cut as
  // a pair.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    out.push_back(t[i]);
    if (t[i] == '"' && i + 1 < t.size() && t[i + 1] == '"') ++i;
  }
  return out;
}

// On success exactly one new entry, the result, is on the value stack and the caller must cut it
// off; on failure the level is as it was found.
bool evaluateArgument(std::string_view text) {
  int level = valueStack.level;
  if (!pushString(trimBlanks(text))) return false;
  // A name that is no range is the command's failure, reported with the
  // command's text: the parser's own report of a bad address would only
  // say half of it.
  int (*compile)() = parserHooks.compileFormula;
  // Swapped only when the standard compiler is installed; another hook stays in force.
  if (compile == compileFormula) parserHooks.compileFormula = compileFormulaSilently;
  bool ok = evaluateText();
  // Put back before the result is looked at, so that both ways out leave the hook as it was.
  parserHooks.compileFormula = compile;
  if (!ok || valueStack.level != level + 1) {
    valueStack.level = level;
    return false;
  }
  return true;
}

CellRange orderedRange(const CellRange& r) {
  return CellRange{std::min(r.firstColumn, r.lastColumn), std::min(r.firstRow, r.lastRow),
                   std::max(r.firstColumn, r.lastColumn), std::max(r.firstRow, r.lastRow)};
}

// The message is out and the macro stopped by then, so the command returns as done rather than
// failed.
int failBadLocation() {
  macroError(kMsgMacroBadLocation);
  return kKeyDone;
}

bool locationArgument(std::string_view text, CellRange* range) {
  std::string_view t = trimBlanks(text);
  if (t.empty()) return false;
  // The text as a range comes first: B5 means the cell B5 even if it holds the string C3. A
  // formula is tried next, and counts when its result is a string that names a range.
  if (parseRange(t, range)) return true;
  int level = valueStack.level;
  bool found = false;
  if (evaluateArgument(t) && stackTop().kind == ValueKind::kString) {
    std::string result(topText());
    found = parseRange(trimBlanks(result), range);
  }
  valueStack.level = level;
  return found;
}

namespace {

// Accepts the three number kinds; a real that is infinite or not a number is refused, as are
// strings, NA and ERR.
bool entryNumber(const StackEntry& e, double* value) {
  switch (e.kind) {
    case ValueKind::kInteger: *value = e.integer; return true;
    case ValueKind::kLong: *value = e.longValue; return true;
    case ValueKind::kReal: *value = e.real; return std::isfinite(e.real);
    default: return false;
  }
}

}  // namespace

bool realArgument(std::string_view text, double* value) {
  int level = valueStack.level;
  bool ok = evaluateArgument(text) && entryNumber(stackTop(), value);
  valueStack.level = level;
  return ok;
}

bool numberArgument(std::string_view text, int* value) {
  double real = 0;
  int16_t small = 0;
  // The result must pass through an int16_t, so it lies within -32768..32767; on failure *value
  // keeps what it had.
  if (!realArgument(text, &real) || !realToInteger(real, &small)) return false;
  *value = small;
  return true;
}

// Has no failure result: what does not evaluate to a string is taken as written, so 5+5 gives the
// text "5+5", not 10.
std::string stringArgument(std::string_view text) {
  int level = valueStack.level;
  std::string out;
  if (evaluateArgument(text) && stackTop().kind == ValueKind::kString) out.assign(topText());
  else out.assign(trimBlanks(text));
  // Cut back after the string has been copied out, since topText reads the top entry.
  valueStack.level = level;
  return out;
}

namespace {

// A macro's text goes in as a label with the worksheet's default prefix.
EntryValue macroLabel(std::string text) {
  LabelAlignment alignment = kAlignLeft;
  alignmentForPrefix(sheet.defaultLabelPrefix, &alignment);
  return textEntry(std::move(text), alignment);
}

}  // namespace

// Stores by kind; what is neither string, NA nor a usable number, such as a range or an infinite
// real, becomes ERR. False means the store refused, and then no change is noted.
bool valueToCell(int column, int row, const StackEntry& value) {
  EntryValue entry;
  double number = 0;
  if (value.kind == ValueKind::kString) entry = macroLabel(std::string(entryText(value)));
  else if (value.kind == ValueKind::kNa) entry = specialEntry(EntryKind::kNa);
  else if (value.kind == ValueKind::kErr) entry = specialEntry(EntryKind::kErr);
  else if (value.kind == ValueKind::kInteger) entry = longEntry(value.integer);
  else if (value.kind == ValueKind::kLong) entry = longEntry(value.longValue);
  else if (entryNumber(value, &number)) entry = realEntry(number);
  else entry = specialEntry(EntryKind::kErr);
  if (storeCellValue(column, row, entry) != EntryResult::kStored) return false;
  noteChangedCell(column, row);
  return true;
}

// The text becomes a label even when it looks like a number: 12 is stored as text.
bool textToCell(int column, int row, std::string_view text) {
  if (storeCellValue(column, row, macroLabel(std::string(text))) != EntryResult::kStored) return false;
  noteChangedCell(column, row);
  return true;
}

// The false result matters to forLoopStep, which drops a loop whose counter cannot be stored.
bool numberToCell(int column, int row, double value) {
  if (storeCellValue(column, row, numberEntry(value)) != EntryResult::kStored) return false;
  noteChangedCell(column, row);
  return true;
}

// Kept apart from the storing helpers, so a command that fills several cells, as {DEFINE} does,
// asks for one recalculation after the last.
void cellsChanged() { recalcAfterChange(); }
