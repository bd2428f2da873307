// Fuzz target of the terminal's key-sequence parser.
//
// The input is what a terminal might send. It is decoded key after key as
// the key source does once no more bytes come: each step must take at
// least one byte and no more than are left, and must never ask for more.
// Wherever the parser can decide while more may still come, its answer
// must be the one it gives at the end of the input, so that a slow
// terminal and a fast one give the same keys.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/terminal.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (!rest.empty()) {
    TerminalKeyParse last = parseTerminalKey(rest, false);
    require(last.kind != TerminalInput::NeedMore);
    require(last.length >= 1 && last.length <= rest.size());
    if (last.kind == TerminalInput::Skip) require(last.key == 0);
    TerminalKeyParse early = parseTerminalKey(rest, true);
    if (early.kind != TerminalInput::NeedMore) {
      require(early.kind == last.kind && early.length == last.length && early.key == last.key);
    }
    rest.remove_prefix(last.length);
  }
  return 0;
}
