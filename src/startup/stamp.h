// The engine's own program stamp: the patchable constant area of its file.
//
// Owns the stamp bytes, marker first (codec/stamp.h has their format). The
// plain build is runtime mode, named "TALYX"; the application compiler
// patches a copy of the file into a bound program.
#pragma once

#include "codec/stamp.h"

// The stamp this program file carries.
ProgramStamp readProgramStamp();
