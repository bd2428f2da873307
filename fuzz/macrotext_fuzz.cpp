// Fuzz target of the macro text reader, the argument split and the key
// script reader.
//
// The input is the text of a macro cell. It is read token after token as
// the interpreter reads it: each step must move forward, every view it
// hands back must lie inside the text, and the reading must end. The same
// bytes are split as argument text and read as a key script, which must
// fail cleanly or give only key codes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "macro/keycodes.h"
#include "macro/keyscript.h"
#include "macro/macrotext.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

bool inside(std::string_view part, std::string_view text) {
  if (part.empty()) return true;
  return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool lineEditor : {false, true}) {
    size_t position = 0;
    MacroToken token;
    while (readMacroToken(text, &position, lineEditor, &token)) {
      require(position > token.start && position <= text.size());
      require(inside(token.name, text) && inside(token.argument, text));
      require(token.hasArgument || token.argument.empty());
      if (token.kind == MacroTokenKind::kSyntaxError) require(position == text.size());
      if (token.unknownName) require(token.code == kCmdMacSub);
    }
    require(token.kind == MacroTokenKind::kEnd && position == text.size());
  }

  MacroArgument arguments[kMaxMacroArguments];
  for (bool keepSecond : {false, true}) {
    int count = splitMacroArguments(text, ',', keepSecond, arguments);
    require(count >= 0 && count <= kMaxMacroArguments);
    require((count == 0) == text.empty());
    for (int i = 0; i < count; ++i) require(arguments[i].text.size() <= text.size());
  }

  std::vector<int> codes;
  std::string error;
  if (parseKeyScriptCodes(text, &codes, &error)) {
    require(codes.size() <= static_cast<size_t>(kMaxScriptKeys));
    for (int code : codes)
      require((code >= 8 && code <= 255) || (code >= kKeyExtended && code <= kKeyExtended + 255));
  } else {
    require(!error.empty());
  }
  return 0;
}
