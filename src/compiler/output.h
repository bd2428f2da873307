// Writing what the compiler makes: the application file, its initial data
// file and bound programs, each complete or not at all.
//
// Owns nothing global. The files of one output (the application, its
// companion and its data file) are one save set (platform/save.h): each is
// written under a temporary name in its own directory, and they are renamed
// over their targets only once all of them are complete, so a failure (a
// full disk, an error found late) leaves every old file as it was and says
// why in the error text.
//
// A bound program is the engine's own program file with the application
// part behind it and its program stamp patched (codec/stamp.h): the
// application's name (up to 8 characters, padded with "+") and the mode
// digit "0". The engine then reads the application from its own file.
// Only the runnable part of the engine's file is copied, without its debug
// information and symbols (compiler/engineimage.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/builder.h"

// The application file at `path`, the companion beside it when the
// description asks for one, and the initial data file (dataFilePathFor).
// On a failure `notWritten` tells a failed write (the old files stay)
// from a description that cannot be built.
bool writeCompiledApplication(const ApplicationDescription& description, const std::string& path,
                              std::string* error, bool* notWritten = nullptr);

// Where the help file of the application (or bound program) at `path`
// goes: beside it, under the worksheet's help file name.
std::string helpFilePathFor(const ApplicationDescription& description, const std::string& path);

// The engine's image with its stamp set to `name` and bound mode. False
// when the image has no stamp or the name does not fit.
bool stampEngineImage(std::vector<uint8_t>* image, const std::string& name, std::string* error);

// A bound program at `path` from the engine program at `enginePath`,
// stamped with `name`; its initial data file goes beside it as NAME plus
// the data-file extension, where the bound engine looks for it when it is
// started without a data file in that directory.
bool writeBoundProgram(const ApplicationDescription& description, const std::string& enginePath,
                       const std::string& name, const std::string& path, std::string* error,
                       bool* notWritten = nullptr);

// The name a bound program is stamped with when the source gives none:
// the output file's base name, upper-cased, cut to 8 characters.
std::string defaultProgramName(const std::string& outputPath);
