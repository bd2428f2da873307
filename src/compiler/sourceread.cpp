// The source reader: TOML text to a SourceApplication.
//
// toml++ reads the syntax; everything after that is the reader's: which
// tables and fields exist, what their values may be, and how cells,
// styles, names, macros and settings become records of the description.
// Every table is checked for fields this format does not know. This file
// holds the entry points, the [application] table and the order in which
// the sections are read; each section has a file of its own
// (sourceread_<section>.cpp), and sourceread_internal.h holds what they
// share.
#include "compiler/source.h"

#include <fstream>
#include <sstream>

#include "codec/stamp.h"
#include "compiler/sourceread_internal.h"
#include "compiler/sourcescan.h"
#include "platform/files.h"
#include "store/intl.h"

using namespace sourceread;

namespace {

// Numbers typed in the source are read in the application's notation
// while the cells are read; the engine's record is put back afterwards.
struct SourceNotation {
  InternationalSettings before = international;
  explicit SourceNotation(const ApplicationSettings& s) { internationalFromSettings(s); }
  ~SourceNotation() { international = before; }
};

void readApplicationTable(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "application");
  if (t == nullptr) return;
  checkFields(r, *t, {"name", "menu_state"}, "[application]");
  if (const toml::array* state = arrayField(r, *t, "menu_state")) {
    ApplicationDescription& d = r.app->description;
    d.writeMenuState = true;
    for (const toml::node& b : *state) {
      long v = 0;
      if (integerOf(r, b, "a menu state byte", 0, 255, &v)) d.menuState.push_back(uint8_t(v));
    }
  }
  std::string name;
  if (stringField(r, *t, "name", &name)) {
    bool good = !name.empty() && name.size() <= kStampNameLength;
    for (char c : name) good = good && c > ' ' && c != '+' && c < 127;
    if (!good) error(r, *t->get("name"), "the application's name has 1 to 8 characters (no blank, no \"+\")");
    else r.app->name = name;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

std::string problemText(const SourceProblem& p, bool warning) {
  std::string out = p.where.file;
  if (p.where.line > 0) out += ":" + std::to_string(p.where.line) + ":" + std::to_string(p.where.column);
  return out + (warning ? ": warning: " : ": error: ") + p.message;
}

bool readSourceText(std::string_view text, const std::string& fileName, SourceApplication* out,
                    std::vector<SourceProblem>* errors) {
  SourceCharacterProblem unreadable;
  if (!scanSourceCharacters(text, &unreadable)) {
    errors->push_back(SourceProblem{SourcePosition{fileName, unreadable.line, unreadable.column}, unreadable.message});
    return false;
  }
  toml::table root;
  try {
    root = toml::parse(text, fileName);
  } catch (const toml::parse_error& e) {
    errors->push_back(SourceProblem{SourcePosition{fileName, int(e.source().begin.line), int(e.source().begin.column)},
                                    std::string(e.description())});
    return false;
  }
  SourceApplication app;
  app.description.settings = defaultSettings();
  Reader r{fileName, errors, &app, {}, {}, {}, {}, '\'', {}};
  size_t before = errors->size();
  checkFields(r, root,
              {"application", "settings", "international", "worksheet", "styles", "names", "cells", "rows", "macros",
               "menu", "named_menus", "title", "addins", "messages", "graph", "graphs", "print", "help"},
              "the source");
  readApplicationTable(r, root);
  readStyles(r, root);
  readWorksheet(r, root);
  readSettings(r, root);
  readPrint(r, root);
  readHiddenColumns(r, root);
  SourceNotation notation(app.description.settings);
  readNames(r, root);
  readCells(r, root);
  readMacros(r, root);
  readMenu(r, root);
  readTitle(r, root);
  readHelp(r, root);
  readAddIns(r, root);
  readMessages(r, root);
  readGraphs(r, root);
  bool ok = errors->size() == before;
  *out = std::move(app);
  return ok;
}

bool readSourceFile(const std::string& path, SourceApplication* out, std::vector<SourceProblem>* errors) {
  std::vector<uint8_t> bytes;
  std::string why;
  if (!readInputFile(path, &bytes, &why)) {
    errors->push_back(SourceProblem{SourcePosition{path, 0, 0}, "cannot read the source: " + why});
    return false;
  }
  return readSourceText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path, out,
                        errors);
}
