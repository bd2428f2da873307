// Help screens in the source: the help text's markup, its errors with
// their lines, the help file written beside the application, and the dump
// writing the screens back so that they compile to the same help file.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler/dump.h"
#include "compiler/helpsource.h"
#include "compiler/output.h"
#include "talyxc_fixture.h"

namespace {

using talyxctest::compileText;
using talyxctest::problems;

// Help markup is taken through its whole course: parsed into screens of lines with links, turned
// back into markup, written as a help file and recovered by the dump. The text below serves both
// the parsing test and the file test, and it holds the special forms: a link, a doubled "@" and a
// skipped screen number. The error test calls the parser directly for most cases and the compiler
// for the two that concern the source around the text.
const char* kSource = R"([worksheet]
help_file = "APP.HLP"

[help]
text = '''
@1
^Contents
Loans{->2}
@@ at the start
@3
Payments {->1}
'''
)";

TEST(HelpSource, MarkupGivesScreensLinesAndLinks) {
  auto c = compileText(kSource);
  ASSERT_TRUE(c.ok) << problems(c.errors);
  const HelpScreens& s = c.description.helpScreens;
  // Only screens 1 and 3 are written, but a screen's index is its number less one, so screen 2
  // must exist to keep 3 in its place.
  ASSERT_EQ(s.size(), 3u);
  ASSERT_EQ(s[0].size(), 3u);
  EXPECT_EQ(s[0][0].text, "^Contents");
  EXPECT_EQ(s[0][1].text, "Loans");
  // The markup of the link is taken out of the text, and the number is kept as written, counted
  // from 1.
  EXPECT_EQ(s[0][1].link, 2);
  EXPECT_EQ(s[0][2].text, "@ at the start");
  EXPECT_TRUE(s[1].empty()) << "a number skipped is an empty screen";
  // The blank before the link belongs to the text and must survive.
  EXPECT_EQ(s[2][0].text, "Payments ");
  EXPECT_EQ(s[2][0].link, 1);
  HelpScreens again;
  std::string why;
  // Turning the screens into markup and parsing that must give the same screens, including the "@"
  // that has to be doubled again.
  ASSERT_TRUE(parseHelpSource(helpSourceText(s), &again, &why)) << why;
  ASSERT_EQ(again.size(), s.size());
  for (size_t n = 0; n < s.size(); ++n) {
    ASSERT_EQ(again[n].size(), s[n].size());
    for (size_t i = 0; i < s[n].size(); ++i) {
      EXPECT_EQ(again[n][i].text, s[n][i].text);
      EXPECT_EQ(again[n][i].link, s[n][i].link);
    }
  }
}

TEST(HelpSource, BadTextsAreErrorsAtTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"no heading", "line 1: the text starts with a screen heading"},
      {"@1\nx\n@x", "line 3: a screen heading is \"@\" and a screen number"},
      {"@2\n@1", "line 2: screen 1 comes after screen 2"},
      {"@0", "line 1: a screen heading"},
      {"@1\nbad{->}", "line 2: a link is \"{->N}\""},
      {"@1\nbad{->70000}", "line 2: a link is"},
      {"@1\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19", "line 20: screen 1 has more than 18 lines"},
  };
  for (const Case& c : cases) {
    HelpScreens screens;
    std::string why;
    EXPECT_FALSE(parseHelpSource(c.text, &screens, &why)) << c.text;
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with the expected text.
    EXPECT_EQ(why.rfind(c.error, 0), 0u) << c.text << ": " << why;
  }
  // The markup is valid here, so the missing file name is what must be reported.
  auto noName = compileText("[help]\ntext = \"@1\\nhello\"\n");
  EXPECT_FALSE(noName.ok);
  EXPECT_NE(problems(noName.errors).find("help screens need a help file name"), std::string::npos)
      << problems(noName.errors);
  // The line number in this message counts within the help text, not within the source file.
  auto bad = compileText("[worksheet]\nhelp_file = \"A.HLP\"\n[help]\ntext = \"x\"\n");
  EXPECT_NE(problems(bad.errors).find("help text line 1"), std::string::npos) << problems(bad.errors);
}

class HelpFileOutput : public talyxctest::FileTest {};

TEST_F(HelpFileOutput, IsWrittenBesideTheApplicationAndDumpedBack) {
  auto c = compileText(kSource);
  ASSERT_TRUE(c.ok) << problems(c.errors);
  std::string app = dir_ + "/APP.OVR", error;
  ASSERT_TRUE(writeCompiledApplication(c.description, app, &error)) << error;
  std::vector<uint8_t> help = bytes(dir_ + "/APP.HLP");
  EXPECT_EQ(help, writeHelpFile(c.description.helpScreens));

  std::string text;
  ASSERT_TRUE(dumpApplicationFile(app, &text, &error)) << error;
  // Heading 3 follows screen 1 directly: the empty screen 2 is not written, and parsing restores
  // it from the gap.
  EXPECT_NE(text.find("[help]\ntext = '''\n@1\n^Contents\nLoans{->2}\n@@ at the start\n@3\n"), std::string::npos)
      << text;
  auto back = compileText(text);
  ASSERT_TRUE(back.ok) << problems(back.errors);
  EXPECT_EQ(writeHelpFile(back.description.helpScreens), help);

  // Without help screens no help file is written, and the dump has none.
  std::filesystem::remove(dir_ + "/APP.HLP");
  // Names a help file but has no screens. The file of the first run had to be removed, or the
  // check for its absence would find it.
  auto plain = compileText("[worksheet]\nhelp_file = \"APP.HLP\"\n");
  ASSERT_TRUE(writeCompiledApplication(plain.description, app, &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/APP.HLP"));
  ASSERT_TRUE(dumpApplicationFile(app, &text, &error)) << error;
  EXPECT_EQ(text.find("[help]"), std::string::npos);
}

}  // namespace
