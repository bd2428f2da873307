// The print commands: a table of what each code sets, and the handlers,
// indexed by the code, that run it.
#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <utility>

#include "macro/keycodes.h"
#include "menus/fileselect.h"
#include "platform/clock.h"
#include "print/print.h"
#include "screen/entry.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "store/settings_print.h"

namespace {

// Each handler returns one of these four results. runPrintCommand adds -1 for a code that is not
// in the table, so no result here may take that value.
constexpr int kResultCloseMenu = 0;
constexpr int kResultBack = 1;
constexpr int kResultStay = 2;
constexpr int kResultBackTwo = 3;

// Read by promptOf as the words put before another message. A prefix of 0 means none there, so
// message 0 cannot serve as a prefix.
constexpr int kMsgDefaultPrefix = 219;
constexpr int kMsgRightMargin = 53;
constexpr int kMsgPageLength = 54;
constexpr int kMsgLeftMargin = 55;
constexpr int kMsgColumnGap = 56;
constexpr int kMsgSetupString = 58;
constexpr int kMsgPrintFile = 38;
constexpr int kMsgPrintRange = 42;
constexpr int kMsgHeader = 213;
constexpr int kMsgFooter = 214;
constexpr int kMsgTopMargin = 215;
constexpr int kMsgBottomMargin = 216;
constexpr int kMsgBorder = 217;
constexpr int kMsgPageLengthPrompt = 52;
constexpr int kMsgHighlightOn = 279;
constexpr int kMsgHighlightOff = 280;
constexpr int kMsgPageStart = 272;
constexpr int kMsgAfterHeader = 276;
constexpr int kMsgPageEnd = 273;

// Reads and writes go straight to the global appSettings: a handler's change holds as soon as it
// is put, and a later Esc in another prompt does not undo it.
ApplicationSettings& S() { return appSettings; }
int get(PrintWord f) { return printWord(appSettings, f); }
void put(PrintWord f, int v) { setPrintWord(appSettings, f, v); }

// Joins the two messages with exactly one added space, and only when both have text and the prefix
// does not already end in a space: "A" and "B" give "A B", and so do "A " and "B".
std::string promptOf(int message, int defaultPrefix) {
  std::string text = panelMessageText(message);
  if (defaultPrefix == 0) return text;
  std::string prefix = panelMessageText(defaultPrefix);
  if (!prefix.empty() && prefix.back() != ' ' && !text.empty()) prefix += ' ';
  return prefix + text;
}

// A number between `low` and `high`: the current value is offered; one
// outside the bounds becomes the bound (with a beep) and is offered again;
// Left lowers the shown value by one and another movement key raises it.
// False for Esc.
bool askNumber(int message, int defaultPrefix, int low, int high, int* value) {
  // The bounds become part of the prompt, so 0 and 240 add " (0-240)" to it.
  std::string prompt = promptOf(message, defaultPrefix) + " (" + std::to_string(low) + "-" + std::to_string(high) + ")";
  std::string shown = std::to_string(*value);
  for (;;) {
    EditRequest request;
    request.kind = EditKind::kAnswer;
    request.prompt = prompt;
    request.initialText = shown;
    EditResult r = editLineWith(request);
    if (!r.accepted) return false;
    int n = 0;
    // The whole answer must be a number that fits an int. Empty text, a trailing letter or an
    // overflow beeps, and the value last shown is offered again instead of the rejected text. A
    // minus sign is read, so "-5" gets through here and is caught by the bounds below.
    auto [end, ec] = std::from_chars(r.text.data(), r.text.data() + r.text.size(), n);
    if (ec != std::errc() || end != r.text.data() + r.text.size()) {
      soundBeep();
      continue;
    }
    // The step comes before the bounds check so that it cannot leave the range: Left on 0 with a
    // low bound of 0 gives -1, which beeps and shows 0 again. An end key of 0 counts as Enter.
    if (r.endKey == kKeyLeft) --n;
    else if (r.endKey != kKeyEnter && r.endKey != 0) ++n;
    // This holds for Enter too: 300 with a high bound of 240 is not taken as 240 at once, but
    // shown as 240 and needs a second Enter.
    if (n < low || n > high) {
      n = n < low ? low : high;
      soundBeep();
      shown = std::to_string(n);
      continue;
    }
    // A movement key only changes what is shown. The caller's value is written on Enter alone, so
    // Esc after several steps leaves it as it was.
    if (r.endKey != kKeyEnter && r.endKey != 0) {
      shown = std::to_string(n);
      continue;
    }
    *value = n;
    return true;
  }
}

// A text setting: the current text is offered; empty empties it, Esc
// keeps it, a longer answer beeps and is cut.
bool askPrintText(int message, int defaultPrefix, PrintText field, std::string* answer) {
  std::string text;
  if (!askTextWithPrompt(promptOf(message, defaultPrefix), EditKind::kAnswer, &text, 0, printText(S(), field)))
    return false;
  // The capacity is counted in bytes and differs by field. The cut is made before the answer is
  // handed over, so callers can store it as it comes.
  if (int(text.size()) > printTextCapacity(field)) {
    soundBeep();
    text.resize(size_t(printTextCapacity(field)));
  }
  *answer = text;
  return true;
}

// The two texts are derived from the stored border ranges, so this must run after the ranges are
// written. An unset range gives an empty text; columns 2 to 4 give the text of the range from B1
// to D1.
void rebuildBorderTexts() {
  CellRange c = printRangeSetting(S(), PrintRangeField::kBorderColumns);
  CellRange r = printRangeSetting(S(), PrintRangeField::kBorderRows);
  printState.borderColumnsText = printRangeIsSet(c) ? borderText(c, false) : std::string();
  printState.borderRowsText = printRangeIsSet(r) ? borderText(r, true) : std::string();
}

// ---------------------------------------------------------------------------
// What a code does

enum class Act : uint8_t {
  kSet,             // word = value
  kNumber,          // word by number prompt
  kDefaultNumber,   // default word by number prompt, the current one too
  kText,            // text by prompt
  kRun,             // a function of its own
};

// One row of the command table. The builder functions below fill it by position, so the order of
// the members must not change without them. Which members count depends on `act`; the others hold
// fillers.
struct PrintCommand {
  int code;
  Act act;
  PrintWord word;
  // For kDefaultNumber this is the low bound as well, with `high` as the upper one.
  int value;        // kSet: the value; kNumber: the low bound
  int high;
  int message;
  int result;
  PrintText text = PrintText::kHeader;
  PrintWord current = PrintWord::kCount;   // kDefaultNumber: the current word
  int (*run)() = nullptr;
};

// Copies a set of source settings over the current ones, the setup string included. The sources
// are parameters, but the targets are fixed.
int margins(PrintWord left, PrintWord right, PrintWord top, PrintWord bottom, PrintWord length, PrintText setup) {
  put(PrintWord::kLeftMargin, get(left));
  put(PrintWord::kRightMargin, get(right));
  put(PrintWord::kTopMargin, get(top));
  put(PrintWord::kBottomMargin, get(bottom));
  put(PrintWord::kPageLength, get(length));
  setPrintText(S(), PrintText::kSetupString, printText(S(), setup));
  return kResultBack;
}

int clearFormat() {
  margins(PrintWord::kDefaultLeftMargin, PrintWord::kDefaultRightMargin, PrintWord::kDefaultTopMargin,
          PrintWord::kDefaultBottomMargin, PrintWord::kDefaultPageLength, PrintText::kDefaultSetupString);
  // These two have no default setting to copy from, so they go back to zero.
  put(PrintWord::kDoubleSpacing, 0);
  put(PrintWord::kColumnGap, 0);
  return kResultBack;
}

// Stored to mark a range as not set; the dialog writes the same four zeros when a range is
// emptied.
constexpr CellRange kNoRange{0, 0, 0, 0};

int clearRange() {
  setPrintRangeSetting(S(), PrintRangeField::kPrintRange, kNoRange);
  return kResultBack;
}

int clearBorders() {
  setPrintRangeSetting(S(), PrintRangeField::kBorderColumns, kNoRange);
  setPrintRangeSetting(S(), PrintRangeField::kBorderRows, kNoRange);
  // Must follow both writes, since the texts are read back from the stored ranges.
  rebuildBorderTexts();
  return kResultBack;
}

// The results of the three partial clears are dropped and one is returned for the whole. Header
// and footer are emptied here because none of the three touches them; the highlight and page
// strings stay.
int clearAll() {
  clearFormat();
  clearRange();
  clearBorders();
  setPrintText(S(), PrintText::kHeader, "");
  setPrintText(S(), PrintText::kFooter, "");
  return kResultBack;
}

int noMargins() {
  put(PrintWord::kLeftMargin, 0);
  put(PrintWord::kTopMargin, 0);
  put(PrintWord::kBottomMargin, 0);
  // 240 is the highest right margin the prompts accept, and the engine clamps to the same number.
  // The page length is left alone, so a formatted page of 6 lines or fewer is still refused by
  // printGo.
  put(PrintWord::kRightMargin, 240);
  return kResultBack;
}

// One answer goes to both the default and the current setup string, as kDefaultNumber does for
// numbers. Esc changes neither.
int defaultSetup() {
  std::string text;
  if (!askPrintText(kMsgSetupString, kMsgDefaultPrefix, PrintText::kDefaultSetupString, &text)) return kResultStay;
  setPrintText(S(), PrintText::kDefaultSetupString, text);
  setPrintText(S(), PrintText::kSetupString, text);
  return kResultStay;
}

// Touches only the texts kept in printState; no setting is written.
int dialogTexts() {
  printState.printFileName.clear();
  rebuildBorderTexts();
  return kResultStay;
}

// With the print manager in use choosePrinter succeeds at once and opens nothing. Otherwise it
// closes an open port first, then selects the destination of the port setting.
int chooseThePrinter() { return choosePrinter() ? kResultStay : kResultCloseMenu; }

int chooseAPrintFile() {
  std::string name;
  // A hook, when set, takes the place of the file selector.
  bool given = printHooks.chooseFileName ? printHooks.chooseFileName(&name)
                                         : selectFile("PRN", "", panelMessageText(kMsgPrintFile), &name);
  // Leaving here keeps the present destination, because choosePrintFile is what closes it.
  if (!given || name.empty()) return kResultCloseMenu;
  return choosePrintFile(name) ? kResultStay : kResultCloseMenu;
}

int nothing() { return kResultBack; }

int askPrintRange() {
  CellRange current = printRangeSetting(S(), PrintRangeField::kPrintRange);
  CellRange range{};
  // The stored range is offered only when it is set. Cancelling leaves it stored and closes the
  // menu.
  if (!promptRange(kMsgPrintRange, &range, printRangeIsSet(current) ? &current : nullptr)) return kResultCloseMenu;
  setPrintRangeSetting(S(), PrintRangeField::kPrintRange, range);
  return kResultStay;
}

int lineCommand() { return printLine() ? kResultStay : kResultCloseMenu; }
int pageCommand() { return printPage() ? kResultStay : kResultCloseMenu; }
int alignCommand() {
  printState.pageNumber = 1;
  printState.lineNumber = 1;
  return kResultStay;
}
// printGo also fails before sending anything when no range is set or the margins are too large:
// for formatted output, top 2 and bottom 2 plus 6 refuse a page length of 10 but allow 11.
int goCommand() {
  return printGo() ? kResultStay : kResultCloseMenu;
}
// A failed close has already shown its message, so its result is not needed. A file, serial or
// device destination is forgotten, and the next print command chooses one from the port setting
// again; a parallel one is kept.
int quitCommand() {
  closePrintDestination();
  return kResultCloseMenu;
}

// The border prompts: `columns`, `rows` say which part of the border
// range the answer gives.
int askBorder(bool columns, bool rows) {
  CellRange c = printRangeSetting(S(), PrintRangeField::kBorderColumns);
  CellRange r = printRangeSetting(S(), PrintRangeField::kBorderRows);
  // When both parts are asked for, the column border is the one offered.
  CellRange previous = columns ? c : r;
  CellRange range{};
  if (!promptRange(kMsgBorder, &range, printRangeIsSet(previous) ? &previous : nullptr)) return kResultBack;
  // The answer is stored whole in each chosen field, and the engine takes only the columns from
  // one and only the rows from the other. For both, A1 to B3 gives border columns A and B and
  // border rows 1 to 3.
  if (columns) setPrintRangeSetting(S(), PrintRangeField::kBorderColumns, range);
  if (rows) setPrintRangeSetting(S(), PrintRangeField::kBorderRows, range);
  rebuildBorderTexts();
  return kResultBack;
}
int borderColumns() { return askBorder(true, false); }
int borderRows() { return askBorder(false, true); }
int borderBoth() { return askBorder(true, true); }

// The option bits: a group is cleared and `bits` set.
int setOptions(int group, int bits) {
  // Bits outside `group` survive. `bits` must lie within the group, or a later choice from that
  // group could not clear them.
  put(PrintWord::kPrintManagerOptions, (get(PrintWord::kPrintManagerOptions) & ~group) | bits);
  return kResultBack;
}
// Clearing both bits before setting one keeps portrait and landscape from being set together.
constexpr int kOrientation = kPmPortrait | kPmLandscape;
constexpr int kDirection = kPmHorizontal | kPmVertical;
int portrait() { return setOptions(kOrientation, kPmPortrait); }
int landscape() { return setOptions(kOrientation, kPmLandscape); }
int noOrientation() { return setOptions(kOrientation, 0); }
// The stored bit means no form feed, so turning form feeds on clears it.
int formFeed() { return setOptions(kPmNoFormFeed, 0); }
int noFormFeed() { return setOptions(kPmNoFormFeed, kPmNoFormFeed); }
int horizontal() { return setOptions(kDirection, kPmHorizontal); }
int vertical() { return setOptions(kDirection, kPmVertical); }
// Unlike the orientation, the two directions may be set at once.
int bothDirections() { return setOptions(kDirection, kDirection); }
int noDirection() { return setOptions(kDirection, 0); }

using W = PrintWord;
using T = PrintText;

constexpr PrintCommand set(int code, W word, int value, int result) {
  return {code, Act::kSet, word, value, 0, 0, result};
}
constexpr PrintCommand number(int code, W word, int low, int high, int message, int result) {
  return {code, Act::kNumber, word, low, high, message, result};
}
constexpr PrintCommand defaultNumber(int code, W word, W current, int low, int high, int message) {
  // The header field is only a filler to reach `current`, the word that follows the default.
  return {code, Act::kDefaultNumber, word, low, high, message, kResultStay, T::kHeader, current};
}
constexpr PrintCommand text(int code, T field, int message) {
  return {code, Act::kText, W::kCount, 0, 0, message, kResultStay, field};
}
// The result of 0 is never returned: runCommand passes on what the function itself returns.
constexpr PrintCommand runs(int code, int (*run)()) { return {code, Act::kRun, W::kCount, 0, 0, 0, 0, T::kHeader, W::kCount, run}; }

// Rows are found by code, so their order is free and codes may have gaps, but the first row with a
// code wins. Port values are the cases of choosePrinter: 0 and 2 are parallel, 1 and 3 serial, and
// 4 to 7 take spooler queue port - 3, so code 5036 sets port 5 and with it queue 2. The bounds for
// the current margins, gap and page length match the engine's clamps, so change them together.
constexpr PrintCommand kCommands[] = {
    set(5031, W::kPort, 0, kResultBack), set(5032, W::kPort, 1, kResultBack), set(5033, W::kPort, 2, kResultBack),
    set(5034, W::kPort, 3, kResultBack), set(5035, W::kPort, 4, kResultBack), set(5036, W::kPort, 5, kResultBack),
    set(5037, W::kPort, 6, kResultBack), set(5038, W::kPort, 7, kResultBack),
    set(5104, W::kCrLf, 1, kResultBack), set(5105, W::kCrLf, 0, kResultBack),
    defaultNumber(5106, W::kDefaultLeftMargin, W::kLeftMargin, 0, 240, kMsgLeftMargin),
    defaultNumber(5107, W::kDefaultRightMargin, W::kRightMargin, 0, 240, kMsgRightMargin),
    defaultNumber(5108, W::kDefaultTopMargin, W::kTopMargin, 0, 32, kMsgTopMargin),
    defaultNumber(5109, W::kDefaultBottomMargin, W::kBottomMargin, 0, 32, kMsgBottomMargin),
    defaultNumber(5110, W::kDefaultPageLength, W::kPageLength, 1, 100, kMsgPageLength),
    set(5111, W::kPausePerPage, 1, kResultBack), set(5112, W::kPausePerPage, 0, kResultBack),
    runs(5113, defaultSetup), runs(5114, dialogTexts), runs(5115, chooseThePrinter), runs(5116, chooseAPrintFile),
    runs(5117, nothing),
    set(5118, W::kBaud, 0, kResultBackTwo), set(5119, W::kBaud, 1, kResultBackTwo),
    set(5120, W::kBaud, 2, kResultBackTwo), set(5121, W::kBaud, 3, kResultBackTwo),
    set(5122, W::kBaud, 4, kResultBackTwo), set(5123, W::kBaud, 5, kResultBackTwo),
    set(5124, W::kBaud, 6, kResultBackTwo), set(5125, W::kBaud, 7, kResultBackTwo),
    set(5126, W::kBaud, 8, kResultBackTwo),
    set(5127, W::kParity, 0, kResultBack), set(5128, W::kParity, 8, kResultBack),
    set(5129, W::kParity, 24, kResultBack), set(5130, W::kParity, 40, kResultBack),
    set(5131, W::kParity, 56, kResultBack),
    set(5132, W::kWordLength, 0, kResultBack), set(5133, W::kWordLength, 1, kResultBack),
    set(5134, W::kWordLength, 2, kResultBack), set(5135, W::kWordLength, 3, kResultBack),
    set(5136, W::kStopBits, 0, kResultBack), set(5137, W::kStopBits, 4, kResultBack),
    set(5138, W::kStopBits, 4, kResultBack),
    runs(5139, askPrintRange), runs(5140, lineCommand), runs(5141, pageCommand), runs(5142, alignCommand),
    runs(5143, goCommand), runs(5144, quitCommand),
    text(5145, T::kHeader, kMsgHeader), text(5146, T::kFooter, kMsgFooter),
    number(5147, W::kLeftMargin, 0, 240, kMsgLeftMargin, kResultBack),
    number(5148, W::kRightMargin, 0, 240, kMsgRightMargin, kResultBack),
    number(5149, W::kTopMargin, 0, 32, kMsgTopMargin, kResultBack),
    number(5150, W::kBottomMargin, 0, 32, kMsgBottomMargin, kResultBack),
    runs(5151, noMargins), runs(5152, borderColumns), runs(5153, borderRows), runs(5154, borderBoth),
    text(5155, T::kSetupString, kMsgSetupString),
    number(5156, W::kPageLength, 1, 100, kMsgPageLengthPrompt, kResultStay),
    set(5157, W::kUnformatted, 0, kResultBack), set(5158, W::kUnformatted, 1, kResultBack),
    number(5159, W::kColumnGap, 0, 240, kMsgColumnGap, kResultBack),
    set(5160, W::kDoubleSpacing, 1, kResultBackTwo), set(5161, W::kDoubleSpacing, 0, kResultBackTwo),
    text(5162, T::kHighlightOn, kMsgHighlightOn), text(5163, T::kHighlightOff, kMsgHighlightOff),
    text(5164, T::kPageStartString, kMsgPageStart), text(5165, T::kAfterHeaderString, kMsgAfterHeader),
    text(5166, T::kPageEndString, kMsgPageEnd),
    set(5167, W::kUsePrintManager, 0, kResultBack), set(5168, W::kUsePrintManager, 1, kResultBack),
    runs(5170, clearAll), runs(5171, clearRange), runs(5172, clearBorders), runs(5173, clearFormat),
    runs(5275, portrait), runs(5276, landscape), runs(5277, noOrientation), runs(5278, formFeed),
    runs(5279, noFormFeed), runs(5280, horizontal), runs(5281, vertical), runs(5282, bothDirections),
    runs(5283, noDirection),
};
constexpr int kCommandCount = int(sizeof kCommands / sizeof kCommands[0]);

int runCommand(const PrintCommand& c) {
  switch (c.act) {
    case Act::kSet: put(c.word, c.value); return c.result;
    case Act::kNumber: {
      int value = get(c.word);
      // On Esc nothing is put, yet the row's result is returned all the same, so the menu moves
      // alike in both cases.
      if (askNumber(c.message, 0, c.value, c.high, &value)) put(c.word, value);
      return c.result;
    }
    case Act::kDefaultNumber: {
      int value = get(c.word);
      if (askNumber(c.message, kMsgDefaultPrefix, c.value, c.high, &value)) {
        // The default's own value is the one offered, and the accepted number replaces the current
        // setting even if that differed before.
        put(c.word, value);
        put(c.current, value);
      }
      return c.result;
    }
    case Act::kText: {
      std::string answer;
      if (askPrintText(c.message, 0, c.text, &answer)) setPrintText(S(), c.text, answer);
      return c.result;
    }
    case Act::kRun: return c.run();
  }
  // Reached only if `act` holds a value outside the enumeration.
  return kResultBack;
}

template <int Index>
int handlerAt() {
  // A handler is called without arguments, so the row it belongs to has to be part of its type:
  // each index gets a function of its own.
  return runCommand(kCommands[Index]);
}

template <int... I>
constexpr std::array<PrintCommandHandler, sizeof...(I)> handlers(std::integer_sequence<int, I...>) {
  // Expands to handlerAt<0>, handlerAt<1> and so on, which ties handler i to row i of the table.
  return {handlerAt<I>...};
}
// Sized from the table at compile time, so a new row gets its handler with no change here.
constexpr auto kHandlers = handlers(std::make_integer_sequence<int, kCommandCount>{});

}  // namespace

// A border field's text read as a range: the rows (or the columns) of the
// border range from it, the text kept with column A (or row 1).
bool setBorderText(std::string_view typed, bool rows) {
  CellRange read{};
  std::string kept;
  // Text that does not read as a range leaves both the setting and the kept text as they were.
  if (!borderRangeText(typed, rows, &kept, &read)) return false;
  PrintRangeField field = rows ? PrintRangeField::kBorderRows : PrintRangeField::kBorderColumns;
  CellRange border = printRangeSetting(S(), field);
  // With no border stored, the other axis comes from the kept text, which has 1 there: typed rows
  // 3 to 5 give column 1, rows 3 to 5. With columns 2 to 4 already stored in that field, those
  // columns stay and only the rows change.
  if (!printRangeIsSet(border)) parseRange(kept, &border);
  if (rows) {
    border.firstRow = read.firstRow;
    border.lastRow = read.lastRow;
  } else {
    border.firstColumn = read.firstColumn;
    border.lastColumn = read.lastColumn;
  }
  // Range and kept text are written together for the same field, so they agree without
  // rebuildBorderTexts.
  setPrintRangeSetting(S(), field, border);
  (rows ? printState.borderRowsText : printState.borderColumnsText) = kept;
  return true;
}

bool setBorderRowsText(std::string_view typed) { return setBorderText(typed, true); }
bool setBorderColumnsText(std::string_view typed) { return setBorderText(typed, false); }

// Records the name only; no file is opened. The name part is upper-cased and gets ".PRN" when it
// has no dot, so "report" becomes "REPORT.PRN". A refused name leaves the old one.
bool setPrintFileNameText(std::string_view typed) {
  std::string name;
  if (!printFileNameText(typed, &name)) return false;
  printState.printFileName = name;
  return true;
}

// The position found in kCommands is used directly in kHandlers, which holds because both have the
// same order and length. An unknown code gives nullptr, which the caller must test.
PrintCommandHandler printCommandHandler(int code) {
  for (int i = 0; i < kCommandCount; ++i)
    if (kCommands[i].code == code) return kHandlers[size_t(i)];
  return nullptr;
}

// Finds and runs in one step; -1 tells an unknown code apart from the four menu results.
int runPrintCommand(int code) {
  PrintCommandHandler handler = printCommandHandler(code);
  return handler ? handler() : -1;
}
