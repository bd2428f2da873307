// The program stamp's format.
#include "codec/stamp.h"

// Finds a program's stamp and decodes it: findStampField gives the position of the name field, and
// the 9 bytes from there are what decodeStamp takes. "ABC+++++0" becomes the name "ABC" in bound
// mode.
ProgramStamp decodeStamp(std::string_view nameAndDigit) {
  ProgramStamp stamp;
  std::string_view name = nameAndDigit.substr(0, kStampNameLength);
  size_t plus = name.find('+');
  stamp.appName = std::string(name.substr(0, plus));
  while (!stamp.appName.empty() && stamp.appName.back() == '\0') stamp.appName.pop_back();
  stamp.boundMode = nameAndDigit.size() > kStampNameLength && nameAndDigit[kStampNameLength] == '0';
  return stamp;
}

size_t findStampField(std::string_view image) {
  auto isStamp = [&](size_t field) {
    if (field + size_t(kStampNameLength) + 1 > image.size()) return false;
    for (size_t i = 0; i < size_t(kStampNameLength); ++i)
      if (image[field + i] == '\0') return false;
    char digit = image[field + size_t(kStampNameLength)];
    return digit == '0' || digit == '1';
  };
  size_t at = std::string_view::npos;
  for (size_t found = image.find(kStampMarker); found != std::string_view::npos;
       found = image.find(kStampMarker, found + 1)) {
    size_t field = found + kStampMarker.size();
    if (!isStamp(field)) continue;
    // The search goes on after the first stamp for this reason: with two, neither position can be
    // relied on.
    if (at != std::string_view::npos) return kStampTwice;
    at = field;
  }
  return at;
}
