// [[macros]]: a macro's lines as plain labels down a column, and its name.
#include "compiler/sourceread_internal.h"

namespace sourceread {

// Lays a macro's lines down one column from its "at" cell, as left-aligned labels, and gives the
// name, if there is one, to that first cell. A fault in one macro does not stop the next from
// being read.
void readMacros(Reader& r, const toml::table& root) {
  const toml::array* macros = arrayField(r, root, "macros");
  if (macros == nullptr) return;
  for (const toml::node& n : *macros) {
    if (!n.is_table()) {
      error(r, n, "each macro is a table ([[macros]]) with \"at\" and \"lines\"");
      continue;
    }
    const toml::table& t = *n.as_table();
    checkFields(r, t, {"name", "at", "lines"}, "a macro");
    int column = 0, row = 0;
    const toml::node* at = t.get("at");
    if (at == nullptr) {
      error(r, n, "a macro needs \"at\", the cell of its first line");
      continue;
    }
    if (!readCellOf(r, *at, "\"at\"", &column, &row)) continue;
    std::string name;
    if (stringField(r, t, "name", &name))
      addName(r, name, CellRange{int16_t(column), int16_t(row), int16_t(column), int16_t(row)},
              positionOf(r, *t.get("name")));
    const toml::array* lines = arrayField(r, t, "lines");
    if (lines == nullptr) {
      error(r, n, "a macro needs its \"lines\"");
      continue;
    }
    for (const toml::node& line : *lines) {
      std::string text;
      // Stops at the first line past the end, so a long macro gives one error and not one per
      // remaining line.
      if (row > kLastSheetRow) {
        error(r, line, "the macro runs past row 32000");
        break;
      }
      if (stringOf(r, line, "a macro line", &text) && claimCell(r, column, row, positionOf(r, line)))
        r.app->description.cells.push_back(plainLabelCell(column, row, text, kAlignLeft, 0, kProtectedMark));
      // The row moves on for a refused line too, so the lines after it keep their cells.
      ++row;
    }
  }
}

}  // namespace sourceread
