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
