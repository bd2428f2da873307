// The engine's own program stamp.
#include "startup/stamp.h"

// Marker, 8 name characters, mode digit. `volatile` keeps the compiler from
// folding the bytes into the code, so a patched file is read as patched.
extern "C" {
__attribute__((used)) volatile const char talyxProgramStamp[] = "\x01TALYX-PROGRAM-STAMP\x02" "TALYX+++" "1";
}

ProgramStamp readProgramStamp() {
  char bytes[kStampNameLength + 1];
  for (int i = 0; i < kStampNameLength + 1; ++i) bytes[i] = talyxProgramStamp[kStampMarker.size() + i];
  return decodeStamp(std::string_view(bytes, sizeof bytes));
}
