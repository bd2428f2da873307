// The reference for authors says which macro commands do not work yet:
// with every family the engine installs in place, that list is exactly
// the commands whose slot still gives message 278, so it cannot drift.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "macro/commands.h"
#include "macro/keycodes.h"
#include "menus/macromenus.h"
#include "startup/init.h"
#include "startup/reset.h"

namespace {

std::string referenceText() {
  std::filesystem::path doc = std::filesystem::path(__FILE__).parent_path() / "../../docs/source-format.md";
  std::ifstream in(doc);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The `{NAME}` words of the paragraph that starts with `head`, up to the
// next blank line.
std::set<std::string> namesInParagraph(const std::string& text, const std::string& head) {
  std::set<std::string> names;
  size_t start = text.find(head);
  if (start == std::string::npos) return names;
  size_t end = text.find("\n\n", start);
  std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  for (size_t at = paragraph.find("`{"); at != std::string::npos; at = paragraph.find("`{", at + 1)) {
    size_t close = paragraph.find("}`", at);
    if (close == std::string::npos) break;
    names.insert(paragraph.substr(at + 2, close - at - 2));
  }
  return names;
}

TEST(CommandReference, TheCommandsNotBuiltYetAreThoseTheReferenceNames) {
  resetEngine();
  installEngine();
  installMenuMacroCommands();   // the menu commands come with the application's menus
  std::set<std::string> unbuilt;
  for (const KeywordEntry& k : keywordTable) {
    int code = k.word / 2;
    bool command = (code >= 256 && code <= 299) || (code >= 900 && code <= 992);
    if (command && commandHandler(code) == commandNotBuilt) unbuilt.insert(k.name);
  }
  const std::string head = "**Commands that do not work yet** (message 278):";
  std::string text = referenceText();
  ASSERT_NE(text.find(head), std::string::npos) << "the paragraph is missing from docs/source-format.md";
  std::set<std::string> documented = namesInParagraph(text, head);
  for (const std::string& name : unbuilt)
    EXPECT_TRUE(documented.count(name)) << "{" << name << "} is not built: the reference must list it";
  for (const std::string& name : documented)
    EXPECT_TRUE(unbuilt.count(name)) << "{" << name << "} works: the reference must not list it as not built";
  resetEngine();
}

}  // namespace
