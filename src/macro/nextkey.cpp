// The fetch loop: keys from the ring while no macro runs or the macro
// waits for the user, macro text otherwise, commands carried out here.
#include "macro/nextkey.h"

#include "formula/evaluator.h"
#include "macro/commands.h"
#include "macro/flow.h"
#include "macro/interp.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "store/cellfunc.h"

namespace {

enum class Step : uint8_t { kDeliver, kNextPass, kScriptEnd };

constexpr int kKeyCtrlF10 = kKeyCtrlF1 + 9;

// The command that macro text yielded in this pass; its argument text is
// the interpreter's argument buffer.
CommandCall g_call;
std::string g_callName;
bool g_commandRan = false;

// A key read while the Ctrl-Break interrupt came in: typed after the
// break, it must survive the emptying of the ring that the break brings.
int g_keyAfterBreak = kKeyNone;

// Set by the main loop's entry for the call it makes: only there is a
// handled break "no key"; a nested reader gets the break key instead, so
// that it gives up and the main loop gets control back.
bool g_mainLoopEntry = false;

uint8_t g_shiftState = 0;
bool g_shiftKnown = false;

// The current-location registers of the outermost caller: commands may
// move the current record and the range registers, the caller's view of
// them stays.
struct SavedRegisters {
  CellRange range[4];
  bool hadCurrent = false;
  int column = 0;
  int row = 0;
};

struct FetchEntry {
  bool outermost;
  SavedRegisters saved;

  FetchEntry() : outermost(macro.fetchDepth == 0) {
    ++macro.fetchDepth;
    if (!outermost) return;
    g_commandRan = false;
    for (int i = 0; i < 4; ++i) saved.range[i] = evaluator.rangeRegister[i];
    saved.hadCurrent = store.current != nullptr;
    if (saved.hadCurrent) {
      saved.column = store.currentColumn;
      saved.row = store.current->row;
    }
  }
  ~FetchEntry() {
    --macro.fetchDepth;
    if (!outermost || !g_commandRan) return;
    for (int i = 0; i < 4; ++i) evaluator.rangeRegister[i] = saved.range[i];
    if (saved.hadCurrent) findCell(saved.column, saved.row);
  }
  FetchEntry(const FetchEntry&) = delete;
  FetchEntry& operator=(const FetchEntry&) = delete;
};

void pollShift() {
  uint8_t state = keyboardShiftState();
  if (g_shiftKnown && state == g_shiftState) return;
  g_shiftKnown = true;
  g_shiftState = state;
  if (macroHooks.pollShiftState) macroHooks.pollShiftState();
}

// One keystroke as a code: 0 for one that gives none (beeped, or the
// signal of a mouse event), kKeyScriptEnd when the source has ended.
int readKeystroke() {
  BiosKey key = 0;
  if (!keyboardRead(&key)) return kKeyScriptEnd;
  if (key == kMouseSignal) return kKeyNone;   // the event waits in the mouse queue
  int code = keyFromBios(key);
  if (code == kKeyBreakRequest && keyInput.breakRequest != 0) setBreakRequest(kBreakRequested);
  return code;
}

// A key read into the ring, unless the interrupt's break request came in
// while it was read: then it waits until the break has been handled.
void queueKey(int code, int breakBefore) {
  if (code <= 0) return;
  if (breakBefore == kBreakNone && breakRequest() != kBreakNone && code != kKeyBreakRequest &&
      g_keyAfterBreak == kKeyNone) {
    g_keyAfterBreak = code;
    return;
  }
  ringPush(code);
}

// A right-button press is Esc; its release is dropped. Every other event
// is the mouse code, whose record is the event taken here.
int mouseKey() {
  MouseEvent event;
  if (!takeMouseEvent(&event)) return kKeyNone;
  if (event.changed & kMouseRight) {
    if (!event.pressed) return kKeyNone;
    if (keyInput.escapeDisabled) {
      errorBeep();
      return kKeyNone;
    }
    return kKeyEsc;
  }
  return kKeyMouse;
}

// Slot 1..48 of a function key in one of its shift states, else 0.
int functionKeySlot(int code) {
  if (code >= kKeyF1 && code <= kKeyF10) return code - kKeyF1 + 1;
  if (code == kKeyF11 || code == kKeyF12) return code - kKeyF11 + 11;
  if (code >= kKeyAltF1 && code < kKeyAltF1 + 10) return code - kKeyAltF1 + 13;
  if (code == kKeyAltF11 || code == kKeyAltF12) return code - kKeyAltF11 + 23;
  if (code >= kKeyCtrlF1 && code < kKeyCtrlF1 + 10) return code - kKeyCtrlF1 + 25;
  if (code == kKeyCtrlF11 || code == kKeyCtrlF12) return code - kKeyCtrlF11 + 35;
  if (code >= kKeyShiftF1 && code < kKeyShiftF1 + 10) return code - kKeyShiftF1 + 37;
  if (code == kKeyShiftF11 || code == kKeyShiftF12) return code - kKeyShiftF11 + 47;
  return 0;
}

// Typed function keys: false when the key is used up here.
bool functionKeyPasses(int code) {
  int slot = functionKeySlot(code);
  if (slot == 0) return true;
  if ((macro.inputFlags & kInputMenu) && code != kKeyF1) {
    errorBeep();
    return false;
  }
  const FunctionKeySlot& s = macro.functionKeys[slot];
  if (s.state < 0) {
    errorBeep();
    return false;
  }
  if (s.state > 0) {
    macro.inputFlags = 0;
    startMacro(s.location);
    return false;
  }
  return true;
}

// The key filter of a form: allowed codes, forbidden (negated) codes;
// an allow-list drops everything it does not name.
bool filterPasses(int code) {
  if (macro.filterCount <= 0) return true;
  int count = macro.filterCount < kMaxKeyFilter ? macro.filterCount : kMaxKeyFilter;
  for (int i = 0; i < count; ++i) {
    if (macro.filter[i] == code) return true;
    if (macro.filter[i] == -code) {
      errorBeep();
      return false;
    }
  }
  if (macro.filter[0] > 0) {
    errorBeep();
    return false;
  }
  return true;
}

// Enter ends every pause; Esc also ends {PAUSE}, PgUp also {PAUSEPG}.
bool isPauseEnd(int code) {
  int flags = macro.inputFlags;
  if (code == kKeyEnter) return (flags & (kInputPause | kInputPauseCommand | kInputPausePage)) != 0;
  if (code == kKeyEsc) return (flags & kInputPauseCommand) != 0;
  if (code == kKeyPgUp) return (flags & kInputPausePage) != 0;
  return false;
}

// Step 6: the user's key, through the filter.
Step takeUserKey(int* code) {
  int key = kKeyNone;
  if (mouseEventPending()) {
    key = mouseKey();
  } else if (!ringPop(&key)) {
    // Nothing waits: wait for the keyboard. The key goes through the
    // ring, so that a break it requests is seen first.
    int before = breakRequest();
    int read = readKeystroke();
    if (read == kKeyScriptEnd) return Step::kScriptEnd;
    queueKey(read, before);
    return Step::kNextPass;
  }
  if (key == kKeyNone || !filterPasses(key)) return Step::kNextPass;
  if (isPauseEnd(key)) {
    macro.inputFlags &= ~(kInputPause | kInputPauseCommand | kInputPausePage);
    if (macroHooks.refreshPanel) macroHooks.refreshPanel();
    return Step::kNextPass;
  }
  if (key == kKeyBreakRequest && breaksHonoured()) {
    macro.inputFlags = 0;
    if (macroHooks.clearDrillRestriction) macroHooks.clearDrillRestriction();
    if (macroHooks.refreshPanel) macroHooks.refreshPanel();
  } else if (key == kKeyCtrlF10) {
    if (macroHooks.toggleColourWrites) macroHooks.toggleColourWrites();
    return Step::kNextPass;
  } else if (altLetter(key) != 0 &&
             (macro.level == 0 || (macroHooks.inputRangeOn && macroHooks.inputRangeOn()))) {
    startAltLetterMacro(key);
    return Step::kNextPass;
  }
  *code = key;
  return Step::kDeliver;
}

bool isCommandCode(int code) {
  return (code >= kFirstCommandCode && code <= kLastStandardCommand) ||
         (code >= kFirstExtensionCommand && code <= kLastExtensionCommand);
}

// A registered keyword: its arguments on the value stack (a location as
// a range, anything else as its value or, when it has none, its text),
// the callback, and the stack as it was.
void runRegisteredKeyword(int code, std::string_view argumentText) {
  int level = valueStack.level;
  MacroArguments args;
  splitArguments(argumentText, &args);
  for (int i = 0; i < args.count; ++i) {
    CellRange range{};
    if (parseRange(args.item[i].text, &range)) pushRange(range);
    else if (!evaluateArgument(args.item[i].text)) pushString(args.item[i].text);
  }
  KeywordCallback callback = registeredKeywordCallback(code);
  if (callback) callback(kKeywordReasonRun, code);
  valueStack.level = level;
}

// {BEEP n}: tone n mod 4, the remainder taking the sign of n.
void beepTone(std::string_view argument) {
  static constexpr int kToneHertz[4] = {520, 1040, 3350, 3600};
  int tone = 1;
  if (!argument.empty()) {
    int n = 0;
    tone = numberArgument(argument, &n) ? n % 4 : 0;
    if (tone < 0) tone = 3;
  }
  if (!keyInput.soundOff) soundTone(kToneHertz[tone], 85);
}

// Step 7: macro text up to the next code.
Step readMacroText(int* code) {
  for (;;) {
    if (macro.level == 0) return Step::kNextPass;
    if (macro.loopCount > 0 && macro.loops[macro.loopCount - 1].level == macro.level) {
      forLoopStep();
      return Step::kNextPass;
    }
    MacroLevel& l = currentLevel();
    if (l.menuHandle >= 0) {
      int handle = l.menuHandle;
      if (macroHooks.showMenuAgain) macroHooks.showMenuAgain(handle);
      else l.menuHandle = -1;
      return Step::kNextPass;
    }
    if (!loadLevelCell()) {
      returnFromLevel();
      return Step::kNextPass;
    }
    std::string_view text = macro.cellText;
    bool editing = macroHooks.lineEditorActive && macroHooks.lineEditorActive();
    MacroToken t;
    size_t position = l.position;
    if (!readMacroToken(text, &position, editing, &t)) {
      ++l.row;
      l.position = 0;
      continue;
    }
    l.position = uint32_t(position);
    switch (t.kind) {
      case MacroTokenKind::kEnd:
      case MacroTokenKind::kRefusedCharacter:
        if (t.kind == MacroTokenKind::kRefusedCharacter) errorBeep();
        continue;
      case MacroTokenKind::kPause:
        macro.inputFlags |= kInputPause;
        if (macroHooks.refreshPanel) macroHooks.refreshPanel();
        return Step::kNextPass;
      case MacroTokenKind::kOldCommand:
        noteCommand({}, text.substr(t.start));
        g_commandRan = true;
        runOldCommand();
        return Step::kNextPass;
      case MacroTokenKind::kSyntaxError:
        noteCommand({}, text.substr(t.start));
        macroError(kMsgMacroBadCommand);
        return Step::kNextPass;
      case MacroTokenKind::kCode:
        break;
    }
    int c = t.code;
    if (c >= kFirstRegisteredCode && c < kFirstRegisteredCode + kMaxRegisteredKeywords) {
      noteCommand(t.argument, text.substr(t.start));
      g_commandRan = true;
      runRegisteredKeyword(c, t.argument);
      return Step::kNextPass;
    }
    if (t.repeatable && t.hasArgument && c != kKeyBeep) {
      int count = repeatCount(t.argument);
      if (count > 0) {
        macro.repeatCode = c;
        macro.repeatCount = count;
      }
      return Step::kNextPass;
    }
    if (isCommandCode(c) || c == kKeyBeep) {
      macro.argument.assign(t.argument);
      g_callName.assign(t.name);
      g_call.code = c;
      g_call.hasArgument = t.hasArgument;
      g_call.unknownName = t.unknownName;
      noteCommand(t.argument, text.substr(t.start));
    }
    *code = c;
    return Step::kDeliver;
  }
}

}  // namespace

namespace {
// Ctrl-Break (stored as 0) and Ctrl-C, read without taking them.
bool isBreakKeystroke(BiosKey key) { return key == 0 || (key & 0xFF) == kKeyBreakRequest; }
}  // namespace

void pollKeySources() {
  // The engine's key script types each key when the engine asks for one,
  // as a user who watches the screen would, so its keys answer the
  // messages and prompts they were written for (a message empties the
  // ring); only a break it holds is seen ahead, so that a script can stop
  // a running macro.
  BiosKey scripted = 0;
  if (scriptKeysTypedWhenAsked() && scriptKeysPeek(&scripted) && !isBreakKeystroke(scripted)) return;
  if (ringFull() || !keyboardHasKey()) return;
  int before = breakRequest();
  queueKey(readKeystroke(), before);
}

int readKeyboardDirect() {
  int code = readKeystroke();
  if (code == kKeyScriptEnd) {
    if (macroHooks.keysEndedAtMessage) macroHooks.keysEndedAtMessage();
    return -1;
  }
  if (code == kKeyNone) {
    MouseEvent ignored;
    while (takeMouseEvent(&ignored)) {
    }
  }
  return code;
}

int nextKey() {
  bool forMainLoop = g_mainLoopEntry;
  g_mainLoopEntry = false;
  FetchEntry entry;
  for (;;) {
    pollShift();
    pollKeySources();
    int code = kKeyNone;
    bool fromText = false;
    macro.typed = false;
    g_call = CommandCall{};
    if (macroHooks.inputHook) macroHooks.inputHook(&code);
    if (code == kKeyNone) {
      if (macro.repeatCount > 0) {
        --macro.repeatCount;
        code = macro.repeatCode;
      } else if (breakRequest() != kBreakNone) {
        if (breakRequest() == kBreakHandled) return forMainLoop ? kKeyNone : kKeyBreakRequest;
        code = handleBreak();
        if (g_keyAfterBreak != kKeyNone) {
          ringPush(g_keyAfterBreak);
          g_keyAfterBreak = kKeyNone;
        }
        if (code == kKeyNone) continue;
        return code;
      } else if (macro.level == 0 || macro.inputFlags != 0) {
        Step step = takeUserKey(&code);
        if (step == Step::kScriptEnd) {
          if (!forMainLoop && macroHooks.keysEndedWhileWaiting) macroHooks.keysEndedWhileWaiting();
          return kKeyScriptEnd;
        }
        if (step == Step::kNextPass) continue;
        macro.typed = true;
      } else {
        if (readMacroText(&code) != Step::kDeliver) continue;
        fromText = true;
      }
    }

    if (breakRequest() == kBreakNone) {
      if (macro.typed && !functionKeyPasses(code)) continue;
      if (code != kKeyNone && macroHooks.keyHook) macroHooks.keyHook(&code);
    }
    if (code == kKeyNone) continue;

    if (isCommandCode(code)) {
      if (!fromText) {
        macro.argument.clear();
        g_callName.clear();
        g_call.code = code;
      }
      g_call.argument = macro.argument;
      g_call.name = g_callName;
      g_commandRan = true;
      int produced = runCommand(g_call);
      if (produced != kKeyDone && produced != kKeyNone) return produced;
      continue;
    }
    switch (code) {
      case kKeyIns:
        if (!macro.getWaiting && macroHooks.toggleOverwrite) {
          macroHooks.toggleOverwrite();
          continue;
        }
        break;
      case kKeyDone:
        continue;
      case kKeyBeep:
        beepTone(fromText ? std::string_view(macro.argument) : std::string_view());
        continue;
      case kKeyBreakRequest:
        if (fromText) {
          setBreakRequest(kBreakRequested);
          continue;
        }
        break;
      case kKeyF1:
        if (!macro.getWaiting && macroHooks.openHelp) {
          macroHooks.openHelp(macroHooks.currentHelpContext ? macroHooks.currentHelpContext() : 0);
          continue;
        }
        break;
      case kKeyCtrlF1:
        if (macroHooks.openHelp) {
          macroHooks.openHelp(1);
          continue;
        }
        break;
      default:
        break;
    }
    return code;
  }
}

int nextKeyForMainLoop() {
  g_mainLoopEntry = true;
  return nextKey();
}

bool peekKey(int* code) {
  pollKeySources();
  if (mouseEventPending()) {
    *code = kKeyMouse;
    return true;
  }
  return ringPeek(code);
}

bool keyWaiting() {
  int code = 0;
  return peekKey(&code);
}

namespace {

void dropPeeked() {
  if (mouseEventPending()) {
    takeMouseEvent(nullptr);
    return;
  }
  int ignored = 0;
  ringPop(&ignored);
}

}  // namespace

void dropWaitingKeys(int code) {
  int next = 0;
  while (peekKey(&next) && next == code) dropPeeked();
}

void flushWaitingKeys() {
  int next = 0;
  while (peekKey(&next)) dropPeeked();
}

bool macroRunning() { return macro.level > 0 || macro.overrideRunning != 0; }
void setMacroRunning(bool running) { macro.overrideRunning = running ? 1 : 0; }

void resetKeyFetch() {
  macro.overrideRunning = 0;
  resetMacroInterpreter();
  g_shiftKnown = false;
  g_keyAfterBreak = kKeyNone;
}
