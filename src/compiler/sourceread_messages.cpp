// [messages]: the texts the author gives for message numbers, and whether
// the default catalogue is added.
#include "compiler/sourceread_internal.h"

#include <cstdlib>

namespace sourceread {

// Walks the table once: the key "defaults" sets a switch, and any other key must parse as a signed
// 16-bit message number whose value is a plain text or a table of fields. A problem is reported
// and the walk goes on with the next key, so one run can report several.
void readMessages(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "messages");
  if (t == nullptr) return;
  for (auto&& [key, node] : *t) {
    std::string k(key.str());
    if (k == "defaults") {
      bool on = true;
      if (boolField(r, *t, "defaults", &on)) r.app->defaultMessages = on;
      continue;
    }
    char* end = nullptr;
    long number = std::strtol(k.c_str(), &end, 10);
    // The empty key needs its own test, because strtol would leave *end at the terminator and give
    // 0. A key such as "12a" fails on *end; a number too large for long saturates and fails the
    // range.
    if (k.empty() || *end != '\0' || number < -32768 || number > 32767) {
      error(r, positionOf(r, key.source()), "\"" + k + "\" is no message number");
      continue;
    }
    SourceMessage m{int(number), {}, false, positionOf(r, node)};
    if (const toml::table* mt = node.as_table()) {
      checkFields(r, *mt, {"text", "resident"}, "a message");
      if (!stringField(r, *mt, "text", &m.text) && !mt->get("text")) error(r, node, "a message needs its text");
      boolField(r, *mt, "resident", &m.resident);
    } else if (!stringOf(r, node, "a message", &m.text)) {
      continue;
    }
    if (m.text.size() > kMessageTextBytes) {
      error(r, node, "message " + k + " is longer than 80 characters");
      continue;
    }
    r.app->messages.push_back(m);
  }
}

}  // namespace sourceread
