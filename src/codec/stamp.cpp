// The program stamp's format.
#include "codec/stamp.h"

ProgramStamp decodeStamp(std::string_view nameAndDigit) {
  ProgramStamp stamp;
  std::string_view name = nameAndDigit.substr(0, kStampNameLength);
  size_t plus = name.find('+');
  stamp.appName = std::string(name.substr(0, plus));
  while (!stamp.appName.empty() && stamp.appName.back() == '\0') stamp.appName.pop_back();
  stamp.boundMode = nameAndDigit.size() > kStampNameLength && nameAndDigit[kStampNameLength] == '0';
  return stamp;
}
