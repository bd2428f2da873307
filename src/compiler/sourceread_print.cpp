// [print]: the print settings of the settings block (store/settings_print.h),
// field by field. The table alone, even empty, gives the block its print
// region with the built-in values; each field given changes one setting.
#include "compiler/sourceread_internal.h"
#include "compiler/print_fields.h"
#include "store/settings_print.h"

namespace sourceread {

using namespace printfields;

// Copies the given print fields into the application's settings block, most simply through tables
// that pair a field name with its setting. Fields that need a translation, such as the serial port
// values and the option bits, follow one by one. A field that is absent or refused leaves its
// setting as it was, and reading goes on after an error. The settings block must already hold its
// defaults, because this code changes it in place.
void readPrint(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "print");
  if (t == nullptr) return;
  ApplicationSettings& s = r.app->description.settings;
  // The accepted names come from the same tables that drive the loops below, so a row added to a
  // table is accepted and read without a second edit. Fields handled by hand must be listed here
  // as well.
  std::vector<std::string_view> known;
  for (const WordField& f : kNumbers) known.push_back(f.name);
  for (const SwitchField& f : kSwitches) known.push_back(f.name);
  for (const TextField& f : kTexts) known.push_back(f.name);
  for (const RangeField& f : kRanges) known.push_back(f.name);
  for (std::string_view f : {"port", "baud", "parity", "data_bits", "stop_bits", "orientation", "no_form_feed",
                             "direction", "queues"})
    known.push_back(f);
  checkFields(r, *t, known, "[print]");
  // The region exists from here on, with the built-in values.
  setPrintWord(s, PrintWord::kPort, printWord(s, PrintWord::kPort));

  long v = 0;
  for (const WordField& f : kNumbers)
    if (integerField(r, *t, f.name, f.low, f.high, &v)) setPrintWord(s, f.word, int(v));
  bool on = false;
  for (const SwitchField& f : kSwitches)
    if (boolField(r, *t, f.name, &on)) setPrintWord(s, f.word, on ? 1 : 0);
  std::string text;
  for (const TextField& f : kTexts) {
    // text is shared by the loops, so an absent field has to be skipped here; otherwise the value
    // of the field before it would be stored again.
    if (!stringField(r, *t, f.name, &text)) continue;
    if (int(text.size()) > printTextCapacity(f.text))
      error(r, *t->get(f.name), "\"" + std::string(f.name) + "\" has at most " +
                                    std::to_string(printTextCapacity(f.text)) + " characters");
    else
      setPrintText(s, f.text, text);
  }
  for (const RangeField& f : kRanges) {
    if (!stringField(r, *t, f.name, &text)) continue;
    CellRange range{};
    // A range with an open end, such as A5..C*, is good for a range name but not for printing; the
    // negative last row is what gives it away.
    if (!parseRangeName(text, &range) || range.lastRow < 0)
      error(r, *t->get(f.name), "\"" + text + "\" is no range (A1 or A1..C5)");
    else
      setPrintRangeSetting(s, f.range, range);
  }
  int choice = 0;
  if (choiceField(r, *t, "port", {kPorts[0], kPorts[1], kPorts[2], kPorts[3], kPorts[4], kPorts[5], kPorts[6], kPorts[7]},
                  &choice))
    setPrintWord(s, PrintWord::kPort, choice);
  // The position in the list is the stored value, so the order of kBauds matters and must not be
  // changed for looks.
  if (choiceField(r, *t, "baud",
                  {kBauds[0], kBauds[1], kBauds[2], kBauds[3], kBauds[4], kBauds[5], kBauds[6], kBauds[7], kBauds[8]},
                  &choice))
    setPrintWord(s, PrintWord::kBaud, choice);
  // Unlike port and baud, the stored value is not the position but the entry of kParityFields at
  // that position, so both arrays must keep the same order.
  if (choiceField(r, *t, "parity", {kParities[0], kParities[1], kParities[2], kParities[3], kParities[4]}, &choice))
    setPrintWord(s, PrintWord::kParity, kParityFields[choice]);
  // The block counts data bits from 5: 5 is stored as 0 and 8 as 3.
  if (integerField(r, *t, "data_bits", 5, 8, &v)) setPrintWord(s, PrintWord::kWordLength, int(v - 5));
  // Two stop bits are stored as 4 and one as 0, not as the count itself.
  if (integerField(r, *t, "stop_bits", 1, 2, &v)) setPrintWord(s, PrintWord::kStopBits, v == 2 ? 4 : 0);
  // Three fields share this word. It is read once, changed in the local copy and written back
  // once, so bits that no field names keep their value.
  int options = printWord(s, PrintWord::kPrintManagerOptions);
  // Both orientation bits are cleared before the chosen ones go in, so an earlier choice cannot
  // remain beside the new one.
  if (choiceField(r, *t, "orientation", {kOrientations[0], kOrientations[1], kOrientations[2]}, &choice))
    options = (options & ~(kPmPortrait | kPmLandscape)) | kOrientationBits[choice];
  if (boolField(r, *t, "no_form_feed", &on)) options = on ? options | kPmNoFormFeed : options & ~kPmNoFormFeed;
  if (choiceField(r, *t, "direction", {kDirections[0], kDirections[1], kDirections[2], kDirections[3]}, &choice))
    options = (options & ~(kPmHorizontal | kPmVertical)) | kDirectionBits[choice];
  setPrintWord(s, PrintWord::kPrintManagerOptions, options);
  if (const toml::array* queues = arrayField(r, *t, "queues")) {
    if (queues->size() > 4) error(r, *t->get("queues"), "\"queues\" names at most 4 print queues (LPT1 to LPT4)");
    for (size_t i = 0; i < queues->size() && i < 4; ++i) {
      if (!stringOf(r, *queues->get(i), "a print queue", &text)) continue;
      // The queue texts are reached by adding to kQueue1, so their four enumerators must stay
      // consecutive: the third array entry, i = 2, lands two after kQueue1.
      PrintText field = PrintText(int(PrintText::kQueue1) + int(i));
      if (int(text.size()) > printTextCapacity(field)) error(r, *queues->get(i), "a print queue has at most 31 characters");
      else setPrintText(s, field, text);
    }
  }
}

}  // namespace sourceread
