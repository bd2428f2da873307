// Fuzz target of the application compiler's whole read: the input is an
// application source (TOML) as an author writes it.
//
// The source is read, compiled and built in memory. A source with errors
// must be refused with at least one error and nothing built, never a
// crash, an assertion or an exception that escapes. A source that builds
// is written out, dumped back to source and compiled again: the second
// application file and its initial data file must equal the first, byte
// for byte, as the dump promises for every file the compiler writes.
//
// Seeds: the example applications and the compiler's tests (written with
// TALYX_FUZZ_CORPUS set to the corpus directory).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "compiler/builder.h"
#include "compiler/compile.h"
#include "compiler/dump.h"
#include "compiler/source.h"

namespace {

using fuzzsupport::require;

const std::string& directory() { return fuzzsupport::scratchDirectory("sourcefuzz"); }

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Source text to a description; false with errors.
bool compileText(std::string_view text, ApplicationDescription* out) {
  SourceApplication source;
  std::vector<SourceProblem> errors, warnings;
  if (!readSourceText(text, "fuzz.toml", &source, &errors)) {
    require(!errors.empty());
    return false;
  }
  if (!compileApplication(source, out, &errors, &warnings)) {
    require(!errors.empty());
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Sources are small texts; a huge one only slows the search.
  if (size > 65536) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ApplicationDescription first;
  if (!compileText(text, &first)) return 0;
  BuiltApplication built;
  std::string error;
  if (!buildApplication(first, &built, &error)) return 0;   // refused with a reason

  const std::string path = directory() + "/FUZZ.OVR";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory(), ignored))
    std::filesystem::remove_all(entry.path(), ignored);
  require(writeApplicationFile(first, path, &error));
  std::string dataPath = dataFilePathFor(first, path);
  std::vector<uint8_t> dataBefore = first.writeDataFile ? fileBytes(dataPath) : std::vector<uint8_t>{};

  std::string dumped;
  require(dumpApplicationFile(path, &dumped, &error, true));
  ApplicationDescription second;
  require(compileText(dumped, &second));
  BuiltApplication again;
  require(buildApplication(second, &again, &error));
  require(again.file == built.file);
  if (first.writeDataFile) {
    std::string secondPath = directory() + "/AGAIN.OVR";
    require(writeApplicationFile(second, secondPath, &error));
    require(fileBytes(dataFilePathFor(second, secondPath)) == dataBefore);
  }
  return 0;
}
