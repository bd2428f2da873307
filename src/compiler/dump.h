// The dump: an application file printed back as source.
//
// Owns nothing global. Reads the application file (compiler/appread.h),
// decompiles every formula unit (compiler/decompile.h) and writes the
// source format of docs/source-format.md, so that compiling the dump gives
// the same application file byte for byte for every file the compiler
// writes. What the named fields cannot say (bytes of the settings and
// layout blocks that no field names, style words that no format gives)
// is written as raw values, so the bytes survive the trip. The starting
// values of the cells come from the initial data file beside the
// application file, when there is one. A file the engine saved dumps to a
// source that compiles to a file that runs the same: its formula code
// records are made again by the compile, in the compiler's form.
#pragma once

#include <string>

// An application with a password is dumped only when `showPassword` says
// so: the source then holds the password in the clear.
bool dumpApplicationFile(const std::string& path, std::string* text, std::string* error, bool showPassword = false);
