// The international settings record and the rules that change it.
#include "store/intl.h"

#include <cstring>

#include "store/settings.h"

// Holds the one shared record of number, currency, date and time formats and changes it through
// setters that keep related fields consistent. internationalFromSettings resets the record, then
// carries the usable fields of a settings block into it, partly through those setters;
// internationalToSettings writes the record back in the same encoding. The separator functions
// only map a code to a character and do not touch the record.
InternationalSettings international;

namespace {

struct Punctuation {
  char decimal, argument, thousands;
};

// Row code - 1 belongs to a code. The code itself is what the settings block stores, so reordering
// rows would change the meaning of stored settings.
constexpr Punctuation kPunctuation[kLastPunctuationCode] = {
    {'.', ',', ','}, {',', '.', '.'}, {'.', ';', ','}, {',', ';', '.'},
    {'.', ',', ' '}, {',', '.', ' '}, {'.', ';', ' '}, {',', ';', ' '},
};

}  // namespace

void resetInternationalSettings() { international = InternationalSettings{}; }

bool applyPunctuationCode(int code) {
  if (code < kFirstPunctuationCode || code > kLastPunctuationCode) return false;
  const Punctuation& p = kPunctuation[code - 1];
  international.punctuationCode = code;
  international.decimalChar = p.decimal;
  international.argumentSeparator = p.argument;
  international.thousandsChar = p.thousands;
  return true;
}

// Compares the live characters, not punctuationCode, so a mix set outside the table gives 0. No
// two rows are alike, so at most one can match.
int matchingPunctuationCode() {
  for (int code = kFirstPunctuationCode; code <= kLastPunctuationCode; ++code) {
    const Punctuation& p = kPunctuation[code - 1];
    if (p.decimal == international.decimalChar && p.argument == international.argumentSeparator &&
        p.thousands == international.thousandsChar)
      return code;
  }
  return 0;
}

bool setCurrencyText(std::string_view text) {
  bool whole = text.size() <= size_t(kCurrencyMaxChars);
  if (!whole) text = text.substr(0, kCurrencyMaxChars);
  // Clearing first removes the tail of a longer earlier text, and since at most 15 of the 16 bytes
  // are copied, strlen meets a zero. The text must not be a view from currencyText(), whose bytes
  // this wipes.
  std::memset(international.currency, 0, sizeof international.currency);
  std::memcpy(international.currency, text.data(), text.size());
  // A zero inside the text ends it, as it would in the settings field.
  international.currencyLength = uint8_t(std::strlen(international.currency));
  return whole;
}

std::string_view currencyText() {
  return std::string_view(international.currency, international.currencyLength);
}

bool setZeroDisplay(int mode) {
  if (mode < kZerosShown || mode > kZerosLabel) return false;
  international.zeroDisplay = mode;
  if (mode != kZerosLabel) international.zeroLabel.clear();
  return true;
}

void setZeroLabel(std::string_view text) {
  if (text.size() > size_t(kZeroLabelMaxChars)) text = text.substr(0, kZeroLabelMaxChars);
  international.zeroLabel.assign(text);
}

char intlDateSeparator(int dateIntl) {
  switch (dateIntl) {
    case 3: return '.';
    case 4: return '-';
    default: return '/';
  }
}

char intlTimeSeparator(int timeIntl) {
  switch (timeIntl) {
    case 2: return '.';
    case 3: return ',';
    case 4: return 'h';
    default: return ':';
  }
}

void internationalFromSettings(const ApplicationSettings& s) {
  // The reset empties the label, so it is kept here and put back at the end if the mode comes out
  // as kZerosLabel.
  std::string label = international.zeroLabel;
  resetInternationalSettings();
  applyPunctuationCode(settingsWord(s, kSetPunctuation));   // 0: stays code 1
  // The extra byte ends the string even when all 16 field bytes are nonzero.
  char currency[kCurrencyFieldBytes + 1] = {};
  for (int i = 0; i < kCurrencyFieldBytes; ++i) currency[i] = char(settingsByte(s, kSetCurrency + i));
  if (currency[0] != 0) setCurrencyText(currency);
  if (int prefix = settingsWord(s, kSetCurrencyPrefix); prefix == 1 || prefix == 2)
    international.currencyPrefix = prefix == 1;
  if (int parens = settingsWord(s, kSetNegativeParens); parens == 1 || parens == 2)
    international.negativeParens = parens == 1;
  if (int date = settingsWord(s, kSetDateIntl); date >= 1 && date <= 4) international.dateIntl = date;
  if (int time = settingsWord(s, kSetTimeIntl); time >= 1 && time <= 4) international.timeIntl = time;
  // The block stores the mode plus one, which leaves 0 for unset: a stored 3 becomes mode 2.
  if (int zero = settingsWord(s, kSetZeroDisplay); zero >= 1 && zero <= 3) setZeroDisplay(zero - 1);
  if (international.zeroDisplay == kZerosLabel) setZeroLabel(label);
}

void internationalToSettings(ApplicationSettings& s) {
  setSettingsWord(s, kSetPunctuation, int16_t(international.punctuationCode));
  for (int i = 0; i < kCurrencyFieldBytes; ++i) setSettingsByte(s, kSetCurrency + i, uint8_t(international.currency[i]));
  setSettingsWord(s, kSetCurrencyPrefix, international.currencyPrefix ? 1 : 2);
  setSettingsWord(s, kSetNegativeParens, international.negativeParens ? 1 : 2);
  setSettingsWord(s, kSetDateIntl, int16_t(international.dateIntl));
  setSettingsWord(s, kSetTimeIntl, int16_t(international.timeIntl));
  setSettingsWord(s, kSetZeroDisplay, int16_t(international.zeroDisplay + 1));
}
