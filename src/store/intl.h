// International settings: the characters and layouts that shape numbers,
// dates and times for the whole run (decimal, thousands and argument
// separators, currency and its side, the negative and zero forms, the
// date order and the time separators).
//
// Owns one engine-wide record, `international`, holding the built-in
// values until the application's settings are applied, and the rules that
// change its fields together (a punctuation code rewrites three
// characters; a zero display other than 2 empties the zero label; a
// currency text is cut to 15 characters). It sits in store/ so that the
// display formats, the formula parser and the functions all read the same
// record. The zero label travels with the worksheet structure of the
// application file; the loader copies it here. Touches nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int kCurrencyFieldBytes = 16;   // up to 15 characters and a zero
constexpr int kCurrencyMaxChars = 15;
constexpr int kZeroLabelMaxChars = 242;
constexpr int kFirstPunctuationCode = 1;
constexpr int kLastPunctuationCode = 8;

// zeroDisplay values.
constexpr int kZerosShown = 0;
constexpr int kZerosBlank = 1;
constexpr int kZerosLabel = 2;

struct InternationalSettings {
  char decimalChar = '.';
  char thousandsChar = ',';
  char argumentSeparator = ',';
  int punctuationCode = 1;                    // 1..8, see applyPunctuationCode
  char currency[kCurrencyFieldBytes] = {'$'}; // zero-terminated, rest zero
  uint8_t currencyLength = 1;
  bool currencyPrefix = false;                // false: symbol after the digits
  bool negativeParens = false;                // false: the parentheses bit is ignored
  // 1 month/day/year with "/", 2 day/month/year with "/",
  // 3 day.month.year with ".", 4 year-month-day with "-".
  int dateIntl = 1;
  // 1 ":", 2 ".", 3 ",", 4 "h", "m" and "s" after the fields.
  int timeIntl = 1;
  int zeroDisplay = kZerosShown;
  std::string zeroLabel;                      // shown for zeros with zeroDisplay 2
};
extern InternationalSettings international;

// Back to the built-in values.
void resetInternationalSettings();

// The record from the application's settings block (fields the block
// leaves at 0 keep their built-in values; the zero label stays as it is,
// since it travels with the worksheet), and back into a block.
struct ApplicationSettings;
void internationalFromSettings(const ApplicationSettings& settings);
void internationalToSettings(ApplicationSettings& settings);

// Sets the code and rewrites decimalChar, argumentSeparator and
// thousandsChar together:
//   code  decimal  argument  thousands
//   1     .        ,         ,
//   2     ,        .         .
//   3     .        ;         ,
//   4     ,        ;         .
//   5..8  as 1..4            blank
// False, with nothing changed, for a code outside 1..8.
bool applyPunctuationCode(int code);
// The code whose three characters are the current ones; 0 when none is.
int matchingPunctuationCode();

// Stores up to 15 characters and clears the rest of the field. False when
// the text was longer and had to be cut (the caller beeps).
bool setCurrencyText(std::string_view text);
std::string_view currencyText();

// 0, 1 or 2; 0 and 1 empty the zero label. False for another value.
bool setZeroDisplay(int mode);
// Cut to kZeroLabelMaxChars.
void setZeroLabel(std::string_view text);

// The separator between the numbers of an international date (kinds 4
// and 5 of the display formats): "/", "/", "." or "-" for dateIntl 1..4.
char intlDateSeparator(int dateIntl);
// The separator between hours, minutes and seconds: ":", "." or "," for
// timeIntl 1..3; 'h' for 4, whose fields are followed by "h", "m", "s".
char intlTimeSeparator(int timeIntl);
