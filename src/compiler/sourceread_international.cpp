// [international]: the notation fields of the settings block.
#include "compiler/sourceread_internal.h"

#include "store/intl.h"

namespace sourceread {

// Only the fields given are written: a block without them keeps the
// length of the file format's version, and the engine its built-in values.
void readInternational(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "international");
  if (t == nullptr) return;
  ApplicationSettings& s = r.app->description.settings;
  checkFields(r, *t, {"punctuation", "currency", "currency_before", "negative", "date", "time", "zeros"},
              "[international]");
  long v = 0;
  if (integerField(r, *t, "punctuation", kFirstPunctuationCode, kLastPunctuationCode, &v))
    setSettingsWord(s, kSetPunctuation, int16_t(v));
  std::string text;
  if (stringField(r, *t, "currency", &text)) {
    if (text.empty() || text.size() > size_t(kCurrencyMaxChars)) {
      error(r, *t->get("currency"), "\"currency\" has 1 to " + std::to_string(kCurrencyMaxChars) + " characters");
    } else {
      for (int i = 0; i < kCurrencyFieldBytes; ++i)
        setSettingsByte(s, kSetCurrency + i, i < int(text.size()) ? uint8_t(text[size_t(i)]) : 0);
    }
  }
  bool on = false;
  if (boolField(r, *t, "currency_before", &on)) setSettingsWord(s, kSetCurrencyPrefix, on ? 1 : 2);
  int choice = 0;
  if (choiceField(r, *t, "negative", {"parentheses", "sign"}, &choice))
    setSettingsWord(s, kSetNegativeParens, int16_t(choice + 1));
  if (choiceField(r, *t, "date", {"m/d/y", "d/m/y", "d.m.y", "y-m-d"}, &choice))
    setSettingsWord(s, kSetDateIntl, int16_t(choice + 1));
  if (choiceField(r, *t, "time", {":", ".", ",", "h"}, &choice)) setSettingsWord(s, kSetTimeIntl, int16_t(choice + 1));
  if (choiceField(r, *t, "zeros", {"shown", "blank", "label"}, &choice))
    setSettingsWord(s, kSetZeroDisplay, int16_t(choice + 1));
}

}  // namespace sourceread
