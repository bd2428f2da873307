// A loaded application for the printing tests: a sheet made by the
// builder, messages recorded instead of shown, today fixed at 5 March
// 1991, and helpers to print into a file of the test's directory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/app_fixture.h"
#include "platform/clock.h"
#include "print/print.h"
#include "screen/panel.h"
#include "store/cellfunc.h"
#include "store/settings_print.h"

namespace printtest {

inline std::vector<std::string>& messages() {
  static std::vector<std::string> shown;
  return shown;
}
inline void recordMessage(int number) { messages().push_back(std::to_string(number)); }
inline void recordNamed(int number, const std::string& name) {
  messages().push_back(std::to_string(number) + ": " + name);
}
inline DateTime fixedDay() { return DateTime{1991, 3, 5, 10, 0, 0, 0}; }

struct Value {
  int column, row;
  double value;
};

class PrintTest : public apptest::AppFileTest {
 protected:
  void SetUp() override {
    AppFileTest::SetUp();
    messages().clear();
  }

  void hookMessages() {
    printHooks.showMessage = recordMessage;
    printHooks.showMessageWithName = recordNamed;
    setPanelClock(fixedDay);
  }

  void start(const ApplicationDescription& d, const std::vector<Value>& values = {}) {
    load(d);
    for (const Value& v : values) {
      ASSERT_TRUE(findCell(v.column, v.row)) << v.column << "," << v.row;
      ASSERT_TRUE(setReal(v.value));
    }
    hookMessages();
  }

  static void word(PrintWord field, int value) { setPrintWord(appSettings, field, value); }
  static void text(PrintText field, const std::string& value) { setPrintText(appSettings, field, value); }
  static void range(PrintRangeField field, int c1, int r1, int c2, int r2) {
    setPrintRangeSetting(appSettings, field, CellRange{int16_t(c1), int16_t(r1), int16_t(c2), int16_t(r2)});
  }

  // Prints the range into a print file, closes it and gives its bytes.
  std::string printToFile(const std::string& name = "OUT.PRN") {
    EXPECT_TRUE(choosePrintFile(path(name))) << (messages().empty() ? "" : messages().back());
    printGo();
    EXPECT_TRUE(closePrintDestination());
    std::vector<uint8_t> bytes = apptest::readBytes(path(name));
    return std::string(bytes.begin(), bytes.end());
  }

  // The output of a print command as a device receives it.
  template <typename Work>
  std::string captured(Work work) {
    std::string out;
    printHooks.capture = &out;
    printHooks.captureOnly = true;
    if (printState.destination == PrintDestination::kNone) printState.destination = PrintDestination::kDevice;
    work();
    printHooks.capture = nullptr;
    printHooks.captureOnly = false;
    return out;
  }

  // "\r\n" line ends as "\n", for goldens that read as pages.
  static std::string lines(const std::string& out) {
    std::string s;
    for (size_t i = 0; i < out.size(); ++i) {
      if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
      s += out[i];
    }
    return s;
  }
};

}  // namespace printtest
