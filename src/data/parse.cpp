// Format lines, the cutting of data lines into fields, and the parse
// commands.
#include "data/parse.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "data/datarun.h"
#include "formula/recalc.h"
#include "functions/datetime.h"
#include "macro/keycodes.h"
#include "platform/clock.h"
#include "screen/entry.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "store/stylewords.h"

namespace {

// Text becomes cells in two stages: a format line marks field positions with letters, and each
// data line is cut at those positions and converted by letter. formatLineFor builds such a line
// from a sample, and parseLine does the cutting without touching the sheet. runParse feeds it the
// labels in the input range's first column and enters the fields from the output range's first
// cell onward. createFormatLine shifts labels down to make room for a new format line, and
// parseCommand picks the action by command number.
bool isFieldLetter(char c) { return c == 'D' || c == 'T' || c == 'V' || c == 'L' || c == 'S'; }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(upperLetter(static_cast<unsigned char>(c)));
  return out;
}

// A plain decimal number, blanks around it allowed.
bool readPlainNumber(std::string_view text, double* value) {
  size_t a = 0, b = text.size();
  while (a < b && text[a] == ' ') ++a;
  while (b > a && text[b - 1] == ' ') --b;
  // Text that is blank, or longer than 60 characters once trimmed, is no number.
  if (a == b || b - a > 60) return false;
  std::string copy;
  // The decimal character becomes the point strtod expects, and a point that is not the decimal
  // character becomes a comma, which stops strtod. With a decimal comma, "1,5" reads as 1.5 while
  // "1.5" is refused.
  for (size_t i = a; i < b; ++i) copy += text[i] == international.decimalChar ? '.' : (text[i] == '.' ? ',' : text[i]);
  char* end = nullptr;
  double v = std::strtod(copy.c_str(), &end);
  // strtod also takes hexadecimal, "inf" and "nan"; the letter check keeps those out, while an
  // exponent such as 1e3 still passes.
  if (end != copy.c_str() + copy.size() || !std::isfinite(v) || copy.find_first_of("xXpPnN") != std::string::npos)
    return false;
  *value = v;
  return true;
}

bool readDate(std::string_view text, int32_t* serial) {
  // The year is passed as a count from 1900, so 2024 goes in as 124.
  return readDateText(text, international.dateIntl, currentDateTime().year - 1900, serial);
}

// The result is a share of a day: 18:00:00 is 64800 of 86400 seconds, or 0.75.
bool readTime(std::string_view text, double* fraction) {
  int h = 0, m = 0, s = 0;
  if (!readTimeText(text, international.timeIntl, &h, &m, &s)) return false;
  *fraction = (h * 3600.0 + m * 60.0 + s) / 86400.0;
  return true;
}

// Text that does not read as its letter promises leaves the switch and is kept as a label, so a
// bad number or date is not lost.
EntryValue fieldValue(char letter, const std::string& text) {
  if (text.empty()) return textEntry("");
  double number = 0;
  int32_t serial = 0;
  switch (letter) {
    case 'V':
      if (readPlainNumber(text, &number)) return numberEntry(number);
      break;
    case 'D':
      if (readDate(text, &serial)) return numberEntry(serial);
      break;
    case 'T':
      if (readTime(text, &number)) return numberEntry(number);
      break;
    default: break;
  }
  return textEntry(text);
}

}  // namespace

// A '>' must continue a letter or another '>', so "*>" is refused. Blanks and lower-case letters
// are refused too, which is why runParse raises the text to upper case first. An empty line
// passes.
bool validFormatLine(std::string_view line) {
  char before = 0;
  for (char c : line) {
    if (c == '>') {
      if (!isFieldLetter(before) && before != '>') return false;
    } else if (c != '*' && !isFieldLetter(c)) {
      return false;
    }
    before = c;
  }
  return true;
}

// The result is as long as the sample, so positions match character for character: "cat  dog"
// gives "L>>**L>>".
std::string formatLineFor(std::string_view sample) {
  std::string out;
  size_t i = 0;
  while (i < sample.size()) {
    if (sample[i] == ' ') {
      out += '*';
      ++i;
      continue;
    }
    size_t end = sample.find(' ', i);
    if (end == std::string_view::npos) end = sample.size();
    std::string_view word = sample.substr(i, end - i);
    int32_t serial = 0;
    double number = 0;
    // The first reading that succeeds wins, so a word that could be both a date and a number is
    // marked as a date.
    char letter = readDate(word, &serial)       ? 'D'
                  : readTime(word, &number)     ? 'T'
                  : readPlainNumber(word, &number) ? 'V'
                                                   : 'L';
    out += letter;
    out.append(word.size() - 1, '>');
    i = end;
  }
  return out;
}

// Positions count from 1. p is the first character not yet used, j and e bound the current field,
// and n is the last position before the next letter, or the line's end when there is none. Each
// round moves p past the field, so no character is delivered twice.
void parseLine(std::string_view line, std::string_view format, ParsedLine* out) {
  out->count = 0;
  int m = int(line.size()), u = int(format.size());
  auto T = [&](int at) { return line[size_t(at - 1)]; };
  auto F = [&](int at) { return format[size_t(at - 1)]; };
  auto deliver = [&](EntryValue v) {
    // Fields beyond the capacity of the array are dropped.
    if (out->count < int(std::size(out->fields))) out->fields[out->count++] = std::move(v);
  };
  int p = 1;
  while (p <= m) {
    int j = p;
    while (j <= u && !isFieldLetter(F(j))) ++j;
    if (j > u) {   // no letter from p on: the rest is a label
      deliver(textEntry(std::string(line.substr(size_t(p - 1)))));
      return;
    }
    char c = F(j);
    int e = j;
    while (e + 1 <= u && F(e + 1) == '>') ++e;
    int q = e + 1;
    while (q <= u && !isFieldLetter(F(q))) ++q;
    int n = q <= u ? q - 1 : m;
    char next = q <= u ? F(q) : 0;
    if (c == 'S') {
      p = e + 1;
      continue;
    }
    // The line ends before this field starts, so what is left of it becomes one label.
    if (j > m) {
      deliver(textEntry(std::string(line.substr(size_t(p - 1)))));
      return;
    }
    e = std::min(e, m);
    n = std::min(n, m);
    // A word that straddles the field's start is taken whole by moving j left, but not past p,
    // where the previous field ended.
    if (T(j) != ' ')
      while (j > p && T(j - 1) != ' ') --j;
    if (T(e) != ' ') {
      if (c == 'L') {
        int w = 0;
        for (int k = e + 1; k <= n; ++k)
          if (T(k) == ' ') w = k;
        // A label runs on up to the next field, but before a D, V or T it stops at the last blank,
        // leaving the word that touches that field to it. With "L>>***V>" and "abcd 1234", w is 5,
        // so the label is "abcd"; the number field then widens left and right to "1234".
        e = (w != 0 && (next == 'D' || next == 'V' || next == 'T')) ? w - 1 : n;
      } else {
        while (e < n && T(e + 1) != ' ') ++e;
      }
    }
    // Text ahead of the first field means the format does not fit this line, so the whole line is
    // delivered as one label.
    if (p == 1) {
      bool textBefore = false;
      for (int k = 1; k < j; ++k) textBefore = textBefore || T(k) != ' ';
      if (textBefore) {
        deliver(textEntry(std::string(line)));
        return;
      }
    }
    std::string field(line.substr(size_t(j - 1), size_t(std::max(0, e - j + 1))));
    while (!field.empty() && field.back() == ' ') field.pop_back();
    // A field of blanks is empty by now but is still delivered, so later fields keep their output
    // columns.
    deliver(fieldValue(c, field));
    p = e + 1;
  }
}

namespace {

// The label at the cell; false when there is none.
bool labelAt(int column, int row, std::string* text, CellHeader* header) {
  if (!findCell(column, row) || store.current == nullptr || !isLabel(store.currentHeader)) return false;
  *header = store.currentHeader;
  return cellText(text);
}

// A plain label carries its alignment in its own header; other labels take it from their style
// entry.
bool barLabel(CellHeader header) {
  if (isPlainLabel(header)) return labelAlignment(header) == kAlignBar;
  return (styleEntry(styleIndex(header)).attrWord & 0x0070) == kAlignBar;
}

void redraw() {
  repaintAll();
  updateCellLine();
}

int runParse() {
  CellRange input{}, output{};
  if (!storedRange(kLayoutParseInput, &input) || !storedRange(kLayoutParseOutput, &output)) {
    errorBeep();
    return kDataClose;
  }
  std::string text;
  CellHeader header = 0;
  if (!labelAt(input.firstColumn, input.firstRow, &text, &header) || !barLabel(header)) {
    showPanelMessage(kMsgNoFormatLine);
    return kDataClose;
  }
  std::string format = upper(text);
  if (!validFormatLine(format)) {
    showPanelMessage(kMsgBadFormatLine);
    return kDataClose;
  }
  int mode = panelState.mode;
  setWait();
  int outRow = output.firstRow;
  bool refused = false;
  auto parsed = std::make_unique<ParsedLine>();
  for (int row = input.firstRow + 1; row <= input.lastRow; ++row) {
    // Cells that hold no label are skipped and use no output row.
    if (!labelAt(input.firstColumn, row, &text, &header)) continue;
    if (barLabel(header)) {
      // A further format line replaces the format for the lines below it. A bad one ends the run,
      // and rows already entered stay.
      format = upper(text);
      if (!validFormatLine(format)) {
        setMode(mode);
        showPanelMessage(kMsgBadFormatLine);
        return kDataClose;
      }
      continue;
    }
    parseLine(text, format, parsed.get());
    for (int i = 0; i < parsed->count; ++i) {
      int column = output.firstColumn + i;
      // Fields past the sheet's edge are dropped without counting as refused, so they cause no
      // beep.
      if (column > kLastSheetColumn || outRow > kLastSheetRow) continue;
      if (!enterCellValue(column, outRow, parsed->fields[i])) refused = true;
    }
    // Only a line that gave fields moves the output down, so an empty label leaves no gap.
    if (parsed->count > 0) ++outRow;
  }
  setMode(mode);
  if (refused) errorBeep();
  recalcAfterChange();
  redraw();
  return kDataClose;
}

// Moves the contents of the labels from the pointer row down by one row,
// into the first row below that holds nothing, and puts the format line
// made from the pointer's text into the pointer cell.
int createFormatLine() {
  CellAddress at = currentWindow().pointer;
  std::string sample;
  CellHeader header = 0;
  if (!labelAt(at.column, at.row, &sample, &header)) {
    errorBeep();
    return kDataBack;
  }
  if (sample.empty()) {
    errorBeep();
    return kDataBack;
  }
  // The first row below that holds nothing.
  int last = at.row + 1;
  for (;; ++last) {
    if (last > kLastSheetRow) {
      errorBeep();
      return kDataBack;
    }
    if (!findCell(at.column, last)) {
      // The shift below writes into existing records, so a missing cell first gets an empty label.
      if (!enterCellValue(at.column, last, textEntry(""))) return kDataBack;
      break;
    }
    if (isLabelRun(store.currentHeader)) {
      // The text is read before the run is split and then set again, giving this cell a record of
      // its own that the shift can copy.
      std::string run;
      if (!cellText(&run) || !splitRun(at.column, last) || !setCellText(run)) return kDataBack;
    }
    if (valueState(store.currentHeader) == kValueEmpty) break;
    std::string t;
    if (isLabel(store.currentHeader) && cellText(&t) && t.empty()) break;
  }
  if (isLabelRun(header)) {
    if (!splitRun(at.column, at.row) || !setCellText(sample)) return kDataBack;
  }
  // Kind, value state and payload move down; each cell keeps its style and
  // marks. A plain label's low byte is its label bits and goes with it.
  for (int row = last; row > at.row; --row) {
    if (!findCell(at.column, row - 1) || store.current == nullptr) return kDataBack;
    // This has to be a copy, because the next findCell changes which record is current.
    CellRecord from = *store.current;
    if (!findCell(at.column, row)) return kDataBack;
    CellHeader mask = 0x3600;
    if (isPlainLabel(from.header) || isPlainLabel(store.currentHeader)) mask |= 0x00FF;
    if (!setCurrentContent(from, mask)) return kDataBack;
  }
  // The pointer cell's old text now belongs to the row below: the cell
  // lets go of it before it takes the format line.
  if (findCell(at.column, at.row)) {
    CellRecord none{};
    none.header = CellHeader(kKindPlainLabel);
    setCurrentContent(none, CellHeader(0x36FF));
  }
  if (!enterCellValue(at.column, at.row, textEntry(formatLineFor(sample), kAlignBar))) return kDataBack;
  recalcAfterChange();
  redraw();
  return kDataBack;
}

int setParseRange(int offset, int message) {
  CellRange answer{};
  // The answer itself is not used here: askStoredRange keeps the range at the offset, and the
  // recalculation follows whether or not one was given.
  askStoredRange(message, offset, &answer);
  requestFullRecalc();
  recalcAfterChange();
  return kDataStay;
}

}  // namespace

int parseCommand(int number) {
  switch (number) {
    case 3034: return createFormatLine();
    case 3035: {
      CellAddress at = currentWindow().pointer;
      std::string text;
      CellHeader header = 0;
      if (!labelAt(at.column, at.row, &text, &header)) {
        errorBeep();
        return kDataBack;
      }
      editCell();
      return kDataBack;
    }
    case 3036: return setParseRange(kLayoutParseInput, kMsgParseInput);
    case 3037: return setParseRange(kLayoutParseOutput, kMsgParseOutput);
    case 3038:
      storeRange(kLayoutParseInput, CellRange{0, 0, 0, 0});
      storeRange(kLayoutParseOutput, CellRange{0, 0, 0, 0});
      requestFullRecalc();
      recalcAfterChange();
      return kDataStay;
    // Any other number runs the parse with the stored ranges.
    default: return runParse();
  }
}
