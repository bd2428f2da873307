// [print]: the print settings of the settings block (store/settings_print.h),
// field by field. The table alone, even empty, gives the block its print
// region with the built-in values; each field given changes one setting.
#include "compiler/sourceread_internal.h"
#include "store/settings_print.h"

namespace sourceread {

namespace {

struct WordField {
  std::string_view name;
  PrintWord word;
  long low, high;
};
constexpr WordField kWordFields[] = {
    {"left_margin", PrintWord::kLeftMargin, 0, 240},
    {"right_margin", PrintWord::kRightMargin, 0, 240},
    {"top_margin", PrintWord::kTopMargin, 0, 32},
    {"bottom_margin", PrintWord::kBottomMargin, 0, 32},
    {"page_length", PrintWord::kPageLength, 1, 100},
    {"column_gap", PrintWord::kColumnGap, 0, 240},
    {"default_left_margin", PrintWord::kDefaultLeftMargin, 0, 240},
    {"default_right_margin", PrintWord::kDefaultRightMargin, 0, 240},
    {"default_top_margin", PrintWord::kDefaultTopMargin, 0, 32},
    {"default_bottom_margin", PrintWord::kDefaultBottomMargin, 0, 32},
    {"default_page_length", PrintWord::kDefaultPageLength, 1, 100},
};

struct SwitchField {
  std::string_view name;
  PrintWord word;
};
constexpr SwitchField kSwitchFields[] = {
    {"double_spacing", PrintWord::kDoubleSpacing}, {"unformatted", PrintWord::kUnformatted},
    {"print_manager", PrintWord::kUsePrintManager}, {"crlf", PrintWord::kCrLf},
    {"pause_per_page", PrintWord::kPausePerPage},
};

struct TextField {
  std::string_view name;
  PrintText text;
};
constexpr TextField kTextFields[] = {
    {"header", PrintText::kHeader},
    {"footer", PrintText::kFooter},
    {"setup", PrintText::kSetupString},
    {"page_start", PrintText::kPageStartString},
    {"after_header", PrintText::kAfterHeaderString},
    {"page_end", PrintText::kPageEndString},
    {"highlight_on", PrintText::kHighlightOn},
    {"highlight_off", PrintText::kHighlightOff},
    {"default_setup", PrintText::kDefaultSetupString},
    {"print_manager_program", PrintText::kPrintManagerProgram},
};

struct RangeField {
  std::string_view name;
  PrintRangeField range;
};
constexpr RangeField kRangeFields[] = {
    {"range", PrintRangeField::kPrintRange},
    {"border_columns", PrintRangeField::kBorderColumns},
    {"border_rows", PrintRangeField::kBorderRows},
};

constexpr int kParityFields[] = {0, 8, 24, 40, 56};

}  // namespace

void readPrint(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "print");
  if (t == nullptr) return;
  ApplicationSettings& s = r.app->description.settings;
  std::vector<std::string_view> known;
  for (const WordField& f : kWordFields) known.push_back(f.name);
  for (const SwitchField& f : kSwitchFields) known.push_back(f.name);
  for (const TextField& f : kTextFields) known.push_back(f.name);
  for (const RangeField& f : kRangeFields) known.push_back(f.name);
  for (std::string_view f : {"port", "baud", "parity", "data_bits", "stop_bits", "orientation", "no_form_feed",
                             "direction", "queues"})
    known.push_back(f);
  checkFields(r, *t, known, "[print]");
  // The region exists from here on, with the built-in values.
  setPrintWord(s, PrintWord::kPort, printWord(s, PrintWord::kPort));

  long v = 0;
  for (const WordField& f : kWordFields)
    if (integerField(r, *t, f.name, f.low, f.high, &v)) setPrintWord(s, f.word, int(v));
  bool on = false;
  for (const SwitchField& f : kSwitchFields)
    if (boolField(r, *t, f.name, &on)) setPrintWord(s, f.word, on ? 1 : 0);
  std::string text;
  for (const TextField& f : kTextFields) {
    if (!stringField(r, *t, f.name, &text)) continue;
    if (int(text.size()) > printTextCapacity(f.text))
      error(r, *t->get(f.name), "\"" + std::string(f.name) + "\" has at most " +
                                    std::to_string(printTextCapacity(f.text)) + " characters");
    else
      setPrintText(s, f.text, text);
  }
  for (const RangeField& f : kRangeFields) {
    if (!stringField(r, *t, f.name, &text)) continue;
    CellRange range{};
    if (!parseRangeName(text, &range) || range.lastRow < 0)
      error(r, *t->get(f.name), "\"" + text + "\" is no range (A1 or A1..C5)");
    else
      setPrintRangeSetting(s, f.range, range);
  }
  int choice = 0;
  if (choiceField(r, *t, "port", {"LPT1:", "COM1:", "LPT2:", "COM2:", "LPT1", "LPT2", "LPT3", "LPT4"}, &choice))
    setPrintWord(s, PrintWord::kPort, choice);
  if (choiceField(r, *t, "baud", {"110", "150", "300", "600", "1200", "2400", "4800", "9600", "19200"}, &choice))
    setPrintWord(s, PrintWord::kBaud, choice);
  if (choiceField(r, *t, "parity", {"none", "odd", "even", "mark", "space"}, &choice))
    setPrintWord(s, PrintWord::kParity, kParityFields[choice]);
  if (integerField(r, *t, "data_bits", 5, 8, &v)) setPrintWord(s, PrintWord::kWordLength, int(v - 5));
  if (integerField(r, *t, "stop_bits", 1, 2, &v)) setPrintWord(s, PrintWord::kStopBits, v == 2 ? 4 : 0);
  int options = printWord(s, PrintWord::kPrintManagerOptions);
  if (choiceField(r, *t, "orientation", {"none", "portrait", "landscape"}, &choice))
    options = (options & ~(kPmPortrait | kPmLandscape)) | (choice == 1 ? kPmPortrait : choice == 2 ? kPmLandscape : 0);
  if (boolField(r, *t, "no_form_feed", &on)) options = on ? options | kPmNoFormFeed : options & ~kPmNoFormFeed;
  if (choiceField(r, *t, "direction", {"none", "horizontal", "vertical", "fit"}, &choice)) {
    constexpr int kBits[] = {0, kPmHorizontal, kPmVertical, kPmHorizontal | kPmVertical};
    options = (options & ~(kPmHorizontal | kPmVertical)) | kBits[choice];
  }
  setPrintWord(s, PrintWord::kPrintManagerOptions, options);
  if (const toml::array* queues = arrayField(r, *t, "queues")) {
    if (queues->size() > 4) error(r, *t->get("queues"), "\"queues\" names at most 4 print queues (LPT1 to LPT4)");
    for (size_t i = 0; i < queues->size() && i < 4; ++i) {
      if (!stringOf(r, *queues->get(i), "a print queue", &text)) continue;
      PrintText field = PrintText(int(PrintText::kQueue1) + int(i));
      if (int(text.size()) > printTextCapacity(field)) error(r, *queues->get(i), "a print queue has at most 31 characters");
      else setPrintText(s, field, text);
    }
  }
}

}  // namespace sourceread
