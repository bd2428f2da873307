// Flow-control commands: the handlers and their registration table.
#include "macro/flow.h"

#include <algorithm>
#include <cctype>

#include "formula/recalc.h"
#include "functions/datetime.h"
#include "macro/commands.h"
#include "macro/extension.h"
#include "macro/interp.h"
#include "macro/nextkey.h"
#include "platform/clock.h"
#include "store/cellfunc.h"

namespace {

constexpr const char* kHaltedText = "Macro Execution Halted";
constexpr const char* kHelpHint = " (Press [F1] for help)";
constexpr uint32_t kWaitPollMilliseconds = 10;
constexpr int kMenuBranchCode = 274;   // {MENUBRANCH}, whose slot the menus fill

CellAddress topLeft(const CellRange& r) {
  return CellAddress{std::min(r.firstColumn, r.lastColumn), std::min(r.firstRow, r.lastRow)};
}

bool numberOf(const StackEntry& e, double* value) {
  switch (e.kind) {
    case ValueKind::kInteger: *value = e.integer; return true;
    case ValueKind::kLong: *value = e.longValue; return true;
    case ValueKind::kReal: *value = e.real; return true;
    default: return false;
  }
}

// A cell's value as arithmetic reads it (labels and blanks are 0).
double cellNumber(int column, int row) {
  int level = valueStack.level;
  pushCellValue(column, row, CellPush::kArithmetic);
  double value = 0;
  if (valueStack.level == level + 1 && !numberOf(stackTop(), &value)) value = 0;
  valueStack.level = level;
  return value;
}

// The condition of {IF} and /XI: a number other than 0. Strings, ERR,
// NA and text that does not evaluate are false.
bool conditionHolds(std::string_view formula) {
  int level = valueStack.level;
  double value = 0;
  bool holds = evaluateArgument(formula) && numberOf(stackTop(), &value) && value != 0;
  valueStack.level = level;
  return holds;
}

// The text of a label cell with its value; false for anything else.
bool labelText(int column, int row, std::string* text) { return isMacroCell(column, row, text); }

// The current date and time as a serial: whole days and the day's fraction.
double nowSerial() {
  DateTime now = currentDateTime();
  int32_t day = 0;
  if (!dateSerial(now.year - 1900, now.month, now.day, &day)) day = 0;
  double seconds = now.hour * 3600.0 + now.minute * 60.0 + now.second + now.hundredths / 100.0;
  return day + seconds / 86400.0;
}

// The cell of an old-style operand: empty means the cell pointer's.
bool operandLocation(const std::string& operand, CellAddress* at) {
  if (operand.empty()) {
    if (!macroHooks.pointerCell) return false;
    *at = macroHooks.pointerCell();
    return at->column >= 1 && at->row >= 1;
  }
  CellRange range{};
  if (!locationArgument(operand, &range)) return false;
  *at = topLeft(range);
  return true;
}

// An old-style operand up to "~", read through the fetch, so that brace
// groups in it are keys. False when it is cancelled: Esc on an empty
// operand, a break, or no more keys. Esc after some text starts it again.
bool collectOperand(std::string* operand) {
  operand->clear();
  for (;;) {
    int key = nextKey();
    if (key == kKeyEnter) return true;
    if (key == kKeyEsc) {
      if (operand->empty()) return false;
      operand->clear();
    } else if (key == kKeyBackspace) {
      if (!operand->empty()) operand->pop_back();
    } else if (key == kKeyBreakRequest || key == kKeyNone || key == kKeyScriptEnd || key == kKeyBreak) {
      return false;
    } else if (key >= 32 && key <= 255) {
      operand->push_back(char(key));
    }
  }
}

// ---- jumps and calls ------------------------------------------------------------------

int flowBranch(const CommandCall& call) {
  CellRange range{};
  if (!locationArgument(wholeArgument(call.argument), &range)) return kCommandFailed;
  branchMacroTo(topLeft(range));
  return kKeyDone;
}

int flowSubroutine(const CommandCall& call) {
  CellAddress at{};
  std::string arguments;
  if (call.unknownName) {
    if (!resolveMacroLocation(call.name, &at)) return kCommandFailed;
    arguments.assign(call.argument);
  } else {
    MacroArguments args;
    CellRange range{};
    if (splitArguments(call.argument, &args) < 1 || !locationArgument(args.item[0].text, &range))
      return kCommandFailed;
    at = topLeft(range);
  }
  macro.callArguments = std::move(arguments);
  startMacroAt(at);
  return kKeyDone;
}

int flowDefine(const CommandCall& call) {
  MacroArguments own, given;
  splitArguments(call.argument, &own);
  splitArguments(macro.callArguments, &given);
  if (own.count == 0 || given.count == 0) return kCommandFailed;
  for (int i = 0; i < own.count; ++i) {
    CellRange range{};
    if (!locationArgument(own.item[i].text, &range)) {
      macroError(kMsgMacroBadLocation);
      return kKeyDone;
    }
    if (i >= given.count) return kCommandFailed;
    CellAddress at = topLeft(range);
    const std::string& text = given.item[i].text;
    bool stored = false;
    if (own.item[i].type == ArgumentType::kValue) {
      // The call's formulas are evaluated here, in the callee.
      int level = valueStack.level;
      if (!evaluateArgument(text)) {
        macroError(kMsgMacroBadLocation);
        return kKeyDone;
      }
      stored = valueToCell(at.column, at.row, stackTop());
      valueStack.level = level;
    } else {
      stored = textToCell(at.column, at.row, text);
    }
    if (!stored) {
      macroError(kMsgMacroBadLocation);
      return kKeyDone;
    }
  }
  if (given.count > own.count) return kCommandFailed;
  cellsChanged();
  return kKeyDone;
}

int flowDispatch(const CommandCall& call) {
  CellRange range{};
  std::string text;
  CellAddress cell{};
  if (locationArgument(wholeArgument(call.argument), &range)) cell = topLeft(range);
  if (cell.column < 1 || !labelText(cell.column, cell.row, &text)) {
    macroError(kMsgMacroBadLocation);
    return kKeyDone;
  }
  CellAddress at{};
  if (!resolveMacroLocation(text, &at)) return kCommandFailed;
  branchMacroTo(at);
  return kKeyDone;
}

int flowIf(const CommandCall& call) {
  if (!conditionHolds(call.argument)) skipRestOfCell();
  return kKeyDone;
}

int flowReturn(const CommandCall&) {
  returnFromLevel();
  return kKeyDone;
}

int flowQuit(const CommandCall&) {
  stopAllMacros();
  return kKeyDone;
}

int flowRestart(const CommandCall&) {
  restartMacro();
  return kKeyDone;
}

// ---- loops ------------------------------------------------------------------------

int flowFor(const CommandCall& call) {
  MacroArguments args;
  if (splitArguments(call.argument, &args) != 5) return kCommandFailed;
  if (macro.loopCount >= kMaxForLoops) {
    errorBeep();
    return kKeyDone;
  }
  // From the last argument to the first, as the arguments come off the
  // value stack.
  CellRange body{}, counter{};
  double step = 0, stop = 0, start = 0;
  if (!locationArgument(args.item[4].text, &body)) {
    macroError(kMsgMacroBadLocation);
    return kKeyDone;
  }
  if (!realArgument(args.item[3].text, &step) || !realArgument(args.item[2].text, &stop) ||
      !realArgument(args.item[1].text, &start))
    return kCommandFailed;
  if (!locationArgument(args.item[0].text, &counter)) {
    macroError(kMsgMacroBadLocation);
    return kKeyDone;
  }
  CellAddress c = topLeft(counter), b = topLeft(body);
  if (!numberToCell(c.column, c.row, start)) {
    macroError(kMsgMacroBadLocation);
    return kKeyDone;
  }
  cellsChanged();
  ForLoop& loop = macro.loops[macro.loopCount++];
  loop = ForLoop{macro.level, int16_t(-c.column), c.row, step, stop, b.column, b.row};
  return kKeyDone;
}

}  // namespace

void forLoopStep() {
  if (macro.loopCount < 1) return;
  ForLoop& loop = macro.loops[macro.loopCount - 1];
  bool first = loop.counterColumn < 0;
  if (first) loop.counterColumn = int16_t(-loop.counterColumn);
  double counter = cellNumber(loop.counterColumn, loop.counterRow);
  if (!first) {
    counter += loop.step;
    // A counter that cannot be stored would never reach its end.
    if (!numberToCell(loop.counterColumn, loop.counterRow, counter)) {
      --macro.loopCount;
      macroError(kMsgMacroBadLocation);
      return;
    }
    cellsChanged();
  }
  bool done = loop.step > 0 ? counter > loop.stop : counter < loop.stop;
  if (done) {
    --macro.loopCount;
    return;
  }
  startMacroAt(CellAddress{loop.bodyColumn, loop.bodyRow});
}

namespace {

int flowForBreak(const CommandCall&) {
  if (macro.loopCount < 1 || macro.level != macro.loops[macro.loopCount - 1].level + 1) {
    errorBeep();
    return kKeyDone;
  }
  --macro.loopCount;
  returnFromLevel();
  return kKeyDone;
}

// ---- errors and breaks ----------------------------------------------------------------

int flowOnError(const CommandCall& call) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count == 0) {
    macro.trap = ErrorTrap{};
    return kKeyDone;
  }
  if (count > 2) return kCommandFailed;
  CellRange branch{}, message{};
  if (count == 2 && !locationArgument(args.item[1].text, &message)) return kCommandFailed;
  if (!locationArgument(args.item[0].text, &branch)) return kCommandFailed;
  CellAddress b = topLeft(branch);
  ErrorTrap trap{b.column, b.row, 0, 0};
  if (count == 2) {
    CellAddress m = topLeft(message);
    trap.messageColumn = m.column;
    trap.messageRow = m.row;
  }
  macro.trap = trap;
  return kKeyDone;
}

int flowBreakOff(const CommandCall&) {
  macro.breakOff = true;
  return kKeyDone;
}

int flowBreakOn(const CommandCall&) {
  macro.breakOff = false;
  return kKeyDone;
}

int flowWait(const CommandCall& call) {
  double target = 0;
  if (!realArgument(call.argument, &target)) return kCommandFailed;
  int mode = recalcHooks.enterWaitMode ? recalcHooks.enterWaitMode() : 0;
  for (;;) {
    if (nowSerial() >= target) break;
    // Keys typed meanwhile wait in the ring; a break ends the wait.
    pollKeySources();
    if (breakRequest() != kBreakNone && breaksHonoured()) break;
    clockWait(kWaitPollMilliseconds);
  }
  if (recalcHooks.restoreMode) recalcHooks.restoreMode(mode);
  return kKeyDone;
}

// ---- external routines --------------------------------------------------------------

int flowCall(const CommandCall& call) {
  MacroArguments args;
  if (splitArguments(call.argument, &args) < 1 || args.item[0].text.empty()) return kCommandFailed;
  int base = valueStack.level;
  bool numbered = false;
  int number = 0;
  std::string name;
  if (evaluateArgument(args.item[0].text)) {
    const StackEntry& top = stackTop();
    double value = 0;
    int16_t small = 0;
    if (top.kind == ValueKind::kString) {
      name.assign(topText());
    } else if (numberOf(top, &value) && realToInteger(value, &small)) {
      numbered = true;
      number = small;
    } else {
      valueStack.level = base;
      return kCommandFailed;
    }
    valueStack.level = base;
  } else {
    name = args.item[0].text;
  }
  int slot = 0;
  if (!numbered) {
    std::string padded = routineSlotName(name);
    slot = findRoutineSlot(padded);
    if (slot == 0) {
      reportThroughMessagePath(macroHooks.messageText ? macroHooks.messageText(kMsgNoSuchRoutine) + ": " + padded
                                                      : ": " + padded);
      return kKeyDone;
    }
  }
  // The routine finds the other arguments on the value stack, in order.
  for (int i = 1; i < args.count; ++i) {
    CellRange range{};
    if (parseRange(args.item[i].text, &range)) {
      pushRange(range);
    } else if (!evaluateArgument(args.item[i].text)) {
      valueStack.level = base;
      return kCommandFailed;
    }
  }
  RoutineCall routine{base + 1, args.count - 1};
  if (numbered) callNumericHook(number, routine);
  else callRoutineSlot(slot, kRoutineRequestCall, 0, routine);
  valueStack.level = base;
  return kKeyDone;
}

// ---- halt boxes -------------------------------------------------------------------

int flowFatal(const CommandCall& call) {
  MacroArguments args;
  std::string text = splitArguments(call.argument, &args) == 1 ? args.item[0].text : std::string(kHaltedText);
  ringClear();
  if (macroHooks.haltBox) macroHooks.haltBox(text, 0);
  stopAllMacros();
  return kKeyDone;
}

int flowNonFatal(const CommandCall& call) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count < 1 || count > 2) return kCommandFailed;
  int context = 0;
  std::string text = args.item[0].text;
  if (count == 2) {
    if (!numberArgument(args.item[1].text, &context)) return kCommandFailed;
    text += kHelpHint;
  }
  ringClear();
  if (macroHooks.haltBox) macroHooks.haltBox(text, count == 2 ? context : 0);
  return kKeyDone;
}

// ---- the family's registration table ---------------------------------------------------

constexpr MacroCommandEntry kFlowCommands[] = {
    {264, "BREAKOFF", flowBreakOff},     // Ctrl-Break and Ctrl-C are refused
    {265, "BREAKON", flowBreakOn},       // breaks are honoured again
    {266, "QUIT", flowQuit},             // every level ends
    {267, "RETURN", flowReturn},         // the running level ends
    {268, "RESTART", flowRestart},       // the running position becomes level 1
    {276, "WAIT", flowWait},             // until a date and time
    {277, "BRANCH", flowBranch},         // the running level goes on elsewhere
    {278, "DEFINE", flowDefine},         // the arguments of the call into cells
    {279, "DISPATCH", flowDispatch},     // a branch to the location a cell names
    {280, "FOR", flowFor},               // a counted loop over a subroutine
    {281, "FORBREAK", flowForBreak},     // leaves the innermost loop
    {282, "IF", flowIf},                 // the rest of the cell only when the formula is true
    {283, "ONERROR", flowOnError},       // the error trap
    {299, "MACSUB", flowSubroutine},     // and {name args}: a subroutine call
    {954, "CALL", flowCall},             // an external routine slot or the numeric hook
    {981, "FATAL", flowFatal},           // the halt box, then every level ends
    {985, "NONFATAL", flowNonFatal},     // the halt box, then the macro goes on
};

}  // namespace

bool registerFlowCommands() { return registerMacroCommands(kFlowCommands); }

// ---- old-style /X commands ------------------------------------------------------------

namespace {
OldInputCommand g_oldInput = nullptr;
}  // namespace

void setOldInputCommand(OldInputCommand command) { g_oldInput = command; }

void runOldCommand() {
  if (macro.level < 1) return;
  MacroLevel& level = currentLevel();
  std::string_view text = levelText();
  char letter = 0;
  if (level.position < text.size()) {
    letter = char(std::toupper(static_cast<unsigned char>(text[level.position])));
    ++level.position;
  }
  switch (letter) {
    case 'Q':
      stopAllMacros();
      return;
    case 'R':
      returnFromLevel();
      return;
    case 'G':
    case 'C':
    case 'I': {
      std::string operand;
      if (!collectOperand(&operand) || macro.level < 1) return;
      std::string written = std::string("/X") + letter + operand + "~";
      noteCommand({}, written);
      if (letter == 'I') {
        if (!conditionHolds(operand)) skipRestOfCell();
        return;
      }
      CellAddress at{};
      if (!operandLocation(operand, &at)) {
        macroError(kMsgMacroBadCommand);
        return;
      }
      if (letter == 'G') {
        branchMacroTo(at);
      } else {
        macro.callArguments.clear();
        startMacroAt(at);
      }
      return;
    }
    case 'M': {
      // As {MENUBRANCH}, through its slot.
      std::string operand;
      if (!collectOperand(&operand) || macro.level < 1) return;
      noteCommand({}, "/XM" + operand + "~");
      CommandCall call;
      call.code = kMenuBranchCode;
      call.argument = operand;
      call.hasArgument = true;
      runCommand(call);
      return;
    }
    case 'L':
    case 'N': {
      std::string prompt, operand;
      if (!collectOperand(&prompt) || macro.level < 1 || !collectOperand(&operand) || macro.level < 1) return;
      noteCommand({}, std::string("/X") + letter + prompt + "~" + operand + "~");
      CellAddress at{};
      if (g_oldInput == nullptr || !operandLocation(operand, &at)) {
        macroError(kMsgMacroBadCommand);
        return;
      }
      g_oldInput(letter, prompt, at);
      return;
    }
    default:
      errorBeep();
      stopAllMacros();
      return;
  }
}
