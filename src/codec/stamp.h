// The program stamp's format: a patchable constant area of the engine's
// own file.
//
// The application compiler finds the area by its marker and overwrites
// the 8-character name (padded with "+") and the mode digit ("1" runtime
// mode, "0" bound mode) when it makes a bound executable; the dump reads
// the name back from a bound program's image. The engine's own stamp, the
// bytes themselves, is startup/stamp.h's.
//
// Owns nothing. Uses nothing but the standard library.
#pragma once

#include <string>
#include <string_view>

// The marker that precedes the name and the digit in the program file.
constexpr std::string_view kStampMarker = "\x01TALYX-PROGRAM-STAMP\x02";
constexpr int kStampNameLength = 8;

struct ProgramStamp {
  std::string appName;   // up to the first "+", at most 8 characters
  bool boundMode = false;
};

// Decodes the 9 stamp bytes (name, digit) as they stand in a program file.
ProgramStamp decodeStamp(std::string_view nameAndDigit);

// Where the stamp's name field stands in a program image: after a marker
// that 8 name characters without a zero and a mode digit follow. The
// marker's text alone may also stand among a program's constants (in an
// unoptimised build, ended by a zero); such a copy is no stamp. npos when
// there is none; kStampTwice when there is more than one.
constexpr size_t kStampTwice = std::string_view::npos - 1;
size_t findStampField(std::string_view image);
