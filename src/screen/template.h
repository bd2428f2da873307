// Input templates: masks that restrict what may be typed into a cell.
//
// A template is a text of placeholder characters, each accepting a class
// of typed characters, and literals, which are shown in place and skipped
// by the cursor. While a template is in force the edit buffer has the
// template's length: every literal stands at its own position and every
// placeholder holds a typed character or a blank.
//
//   placeholder  accepts
//   9            a digit
//   #            a digit, a blank, "+" or "-"
//   A            a letter
//   N            a letter or a digit
//   X            any character
//   !            any character, kept in upper case
//   L            Y, N, T or F in either case (kept in upper case)
//   Y            Y or N in either case (kept in upper case)
//   P            a character of a file name
//
// Owns no state. Reads the international settings (decimal and thousands
// characters, the date and time layouts) for numeric and built-in masks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

bool isTemplatePlaceholder(char t);
// Whether placeholder `t` takes the typed character `c`; *kept is what the
// buffer holds for it (upper case for "!", "L" and "Y").
bool templateAccepts(char t, char c, char* kept);

// Made only of "#", "9", the decimal and the thousands character, with at
// least one digit place: its text is read as a number.
bool isNumericTemplate(std::string_view templ);

// The built-in mask of a display format: "L" for yes/no, the date and time
// masks of date/time kinds 1..9 (separators from the international date
// and time settings); empty for every other format.
std::string builtInTemplate(uint16_t styleWord, uint16_t numberWord);
// The date/time kind (1..9) of a format, 0 when it is no date or time.
int dateTimeKind(uint16_t numberWord);

// The empty buffer of a template: literals in place, blanks elsewhere.
std::string blankTemplateText(std::string_view templ);
// An existing text laid into a template: each character goes to the next
// placeholder that accepts it (a character equal to the literal at that
// point steps over the literal). In a numeric template the integer digits
// are right-aligned before the decimal point and the decimals follow it.
std::string layIntoTemplate(std::string_view templ, std::string_view text);
// Whether any placeholder of the buffer holds something other than a blank.
bool templateTextFilled(std::string_view templ, std::string_view buffer);
// What an accepted template buffer stands for: the buffer without its
// trailing blanks, or "" when no placeholder was filled.
std::string templateResultText(std::string_view templ, std::string_view buffer);

// Cursor stops: the placeholder at or after `from` (searching forward) or
// before `from` (backward); the buffer's length when none follows, -1 when
// none precedes.
int nextPlaceholder(std::string_view templ, int from);
int previousPlaceholder(std::string_view templ, int from);
