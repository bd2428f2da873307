// [title]: the lines of the title screen.
#include "compiler/sourceread_internal.h"

namespace sourceread {

// Copies the given lines by position into the description's title lines.
void readTitle(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "title");
  if (t == nullptr) return;
  checkFields(r, *t, {"lines"}, "[title]");
  const toml::array* lines = arrayField(r, *t, "lines");
  if (lines == nullptr) return;
  if (lines->size() > kTitleLines) error(r, *t->get("lines"), "the title screen has at most 25 lines");
  // Lines past the limit are dropped after the error, so the fixed number of slots is not overrun;
  // slots without a line stay as they were.
  for (size_t i = 0; i < lines->size() && i < kTitleLines; ++i)
    stringOf(r, *lines->get(i), "a title line", &r.app->description.titleLines[i]);
}

}  // namespace sourceread
