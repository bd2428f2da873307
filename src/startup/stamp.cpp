// The program stamp.
#include "startup/stamp.h"

// Marker, 8 name characters, mode digit. `volatile` keeps the compiler from
// folding the bytes into the code, so a patched file is read as patched.
extern "C" {
__attribute__((used)) volatile const char talyxProgramStamp[] = "\x01TALYX-PROGRAM-STAMP\x02" "TALYX+++" "1";
}

ProgramStamp decodeStamp(std::string_view nameAndDigit) {
  ProgramStamp stamp;
  std::string_view name = nameAndDigit.substr(0, kStampNameLength);
  size_t plus = name.find('+');
  stamp.appName = std::string(name.substr(0, plus));
  while (!stamp.appName.empty() && stamp.appName.back() == '\0') stamp.appName.pop_back();
  stamp.boundMode = nameAndDigit.size() > kStampNameLength && nameAndDigit[kStampNameLength] == '0';
  return stamp;
}

ProgramStamp readProgramStamp() {
  char bytes[kStampNameLength + 1];
  for (int i = 0; i <= kStampNameLength; ++i) bytes[i] = talyxProgramStamp[kStampMarker.size() + i];
  return decodeStamp(std::string_view(bytes, sizeof bytes));
}
