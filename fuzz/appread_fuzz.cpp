// Fuzz target of the dump's reader: the bytes of an application file read
// back into a description, section by section, from memory.
//
// The section readers are the engine loader's own; here they read from
// memory instead of a file. A damaged file must give false with a reason,
// never a crash, a hang or an unbounded allocation. What reads goes to the
// builder, which may refuse it but must not crash on it.
//
// Seeds: the compiler tests write some with TALYX_FUZZ_CORPUS set to the
// corpus directory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/appread.h"
#include "compiler/builder.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  ReadApplication app;
  std::string error;
  if (!readApplicationBytes(file, &app, &error)) {
    require(!error.empty());
    return 0;
  }
  BuiltApplication built;
  buildApplication(app.description, &built, &error);
  return 0;
}
