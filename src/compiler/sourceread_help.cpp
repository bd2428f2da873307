// [help]: the help screens, written as the help source text
// (compiler/helpsource.h); they become the help file that the worksheet's
// `help_file` names, beside the application file.
#include "compiler/helpsource.h"
#include "compiler/sourceread_internal.h"

namespace sourceread {

void readHelp(Reader& r, const toml::table& root) {
  const toml::table* t = tableField(r, root, "help");
  if (t == nullptr) return;
  checkFields(r, *t, {"text"}, "[help]");
  std::string text;
  if (!stringField(r, *t, "text", &text)) return;
  const toml::node& at = *t->get("text");
  if (r.app->description.layoutTexts.helpFileName.empty()) {
    error(r, at, "help screens need a help file name: [worksheet] help_file");
    return;
  }
  std::string why;
  if (!parseHelpSource(text, &r.app->description.helpScreens, &why)) error(r, at, "help text " + why);
}

}  // namespace sourceread
