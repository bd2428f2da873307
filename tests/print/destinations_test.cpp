// Destinations with real components: the spooler's client (a stub `lp` on
// PATH that records its arguments and the job), a serial line (a
// pseudo-terminal pair), print files (a full disk through the save's
// seam), and the failures that show message 29 and stop the command while
// the engine goes on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/printer.h"
#include "platform/save.h"
#include "print_fixture.h"
#include "sales_sheet.h"

namespace printtest {
namespace {

std::string fileText(const std::string& path) {
  std::vector<uint8_t> bytes = apptest::readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Sets an environment variable for one test and puts it back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class DestinationTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    start(salesSheet(), salesValues());
    salesPageSettings();
    bin_ = path("bin");
    mkdir(bin_.c_str(), 0755);
    path_ = std::make_unique<ScopedEnv>("PATH", bin_ + ":/usr/bin:/bin");
    unsetenv("TALYX_LPT1");
    unsetenv("TALYX_LPT2");
  }
  void TearDown() override {
    path_.reset();
    printerPolicy = PrinterPolicy{};
    serialModemStatus = savedModemStatus_;
    saveCalls = kSystemSaveCalls;
    PrintTest::TearDown();
  }

  void script(const std::string& name, const std::string& body) {
    std::string p = bin_ + "/" + name;
    apptest::writeBytes(p, std::vector<uint8_t>(body.begin(), body.end()));
    chmod(p.c_str(), 0755);
  }
  // A spooler client that takes the job, writing its arguments one a line
  // and the job's bytes beside it, and ends with `code`.
  void stubSpooler(int code = 0) {
    script("lp", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done >> " + path("lp.args") + "\ncat >> " +
                     path("lp.job") + "\nexit " + std::to_string(code) + "\n");
  }

  std::string bin_;
  std::unique_ptr<ScopedEnv> path_;
  bool (*savedModemStatus_)(int, bool*) = serialModemStatus;
};

TEST_F(DestinationTest, TheParallelPrinterIsASpoolerJobPerCommand) {
  stubSpooler();
  ScopedEnv queue("TALYX_LPT1", "office");
  word(PrintWord::kPort, 0);
  EXPECT_EQ(runPrintCommand(5115), 2);
  ASSERT_TRUE(printGo());
  ASSERT_TRUE(printPage());
  EXPECT_TRUE(messages().empty());
  // Two commands, two jobs, each to the queue of the environment.
  EXPECT_EQ(fileText(path("lp.args")), "-d\noffice\n-s\n-d\noffice\n-s\n");
  EXPECT_EQ(fileText(path("lp.job")), salesPagesCrLf());
}

TEST_F(DestinationTest, QueuesComeFromTheSettingsThenTheEnvironmentThenTheDefault) {
  stubSpooler();
  ScopedEnv queue("TALYX_LPT2", "from-env");
  word(PrintWord::kPort, 2);   // LPT2:
  ASSERT_TRUE(choosePrinter());
  ASSERT_TRUE(printLine());
  text(PrintText::kQueue2, "from settings");
  ASSERT_TRUE(printLine());
  word(PrintWord::kPort, 0);   // LPT1: nothing set
  ASSERT_TRUE(choosePrinter());
  ASSERT_TRUE(printLine());
  EXPECT_EQ(fileText(path("lp.args")), "-d\nfrom-env\n-s\n-d\nfrom settings\n-s\n-s\n");
}

TEST_F(DestinationTest, ADeviceIsOneJobUntilQuit) {
  stubSpooler();
  ScopedEnv queue("TALYX_LPT3", "dev3");
  word(PrintWord::kPort, 6);   // LPT3
  ASSERT_EQ(runPrintCommand(5115), 2);
  ASSERT_TRUE(printGo());
  ASSERT_TRUE(printPage());
  EXPECT_EQ(runPrintCommand(5144), 0);
  EXPECT_EQ(fileText(path("lp.args")), "-d\ndev3\n-s\n");
  EXPECT_EQ(fileText(path("lp.job")), salesPagesCrLf());
  EXPECT_EQ(printState.destination, PrintDestination::kNone);
}

TEST_F(DestinationTest, ASpoolerThatRefusesOrIsMissingIsMessage29AndTheEngineGoesOn) {
  word(PrintWord::kPort, 0);
  // No client on PATH at all.
  {
    ScopedEnv bare("PATH", bin_);
    ASSERT_TRUE(choosePrinter());
    EXPECT_FALSE(printGo());
    EXPECT_EQ(messages(), std::vector<std::string>{"29"});
  }
  // A client that refuses the job.
  messages().clear();
  stubSpooler(1);
  EXPECT_FALSE(printGo());
  EXPECT_EQ(messages(), std::vector<std::string>{"29"});
  EXPECT_EQ(runPrintCommand(5143), 0);
  // A client that accepts: printing works again.
  messages().clear();
  std::remove(path("lp.job").c_str());
  stubSpooler(0);
  runPrintCommand(5142);
  EXPECT_EQ(runPrintCommand(5143), 2);
  EXPECT_TRUE(messages().empty());
  // A device on a missing client fails when it is chosen.
  ScopedEnv bare("PATH", bin_ + "/none");
  word(PrintWord::kPort, 4);
  messages().clear();
  EXPECT_EQ(runPrintCommand(5115), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{"29"});
}

TEST_F(DestinationTest, AClientThatNeverReadsEndsInMessage29NotAHang) {
  script("lp", "#!/bin/sh\nexec sleep 30\n");
  printerPolicy.spoolerWaitMs = 300;
  word(PrintWord::kPort, 0);
  ASSERT_TRUE(choosePrinter());
  EXPECT_FALSE(printGo());
  EXPECT_EQ(messages(), std::vector<std::string>{"29"});
}

// The far end of the line for the modem-status seam.
int g_xoffTo = -1;

// The serial line: a pseudo-terminal's far end reads what was sent.
class SerialTest : public DestinationTest {
 protected:
  void SetUp() override {
    DestinationTest::SetUp();
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    slaveName_ = name;
    env_ = std::make_unique<ScopedEnv>("TALYX_COM1", slaveName_);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    env_.reset();
    resetPrinting();
    close(master_);
    close(slave_);
    DestinationTest::TearDown();
  }
  std::string received() {
    std::string out;
    char buffer[4096];
    for (;;) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, size_t(n));
    }
    return out;
  }
  int master_ = -1, slave_ = -1;
  std::string slaveName_;
  std::unique_ptr<ScopedEnv> env_;
};

TEST_F(SerialTest, TheLineGetsSpeedParityBitsAndStopBitsAndTheBytes) {
  struct Case {
    int baud, parity, wordLength, stopBits;
    speed_t speed;
    tcflag_t size;
    bool parityOn, odd, stick, twoStops;
  } cases[] = {
      {5, 24, 2, 4, B2400, CS7, true, false, false, true},
      {7, 0, 3, 0, B9600, CS8, false, false, false, false},
      {0, 8, 0, 0, B110, CS5, true, true, false, false},
      {8, 40, 1, 4, B19200, CS6, true, true, true, true},
      {3, 56, 3, 0, B600, CS8, true, false, true, false},
  };
  for (const Case& c : cases) {
    word(PrintWord::kPort, 1);
    word(PrintWord::kBaud, c.baud);
    word(PrintWord::kParity, c.parity);
    word(PrintWord::kWordLength, c.wordLength);
    word(PrintWord::kStopBits, c.stopBits);
    ASSERT_EQ(runPrintCommand(5115), 2) << c.baud;
    // The pseudo-terminal takes the speed and the stop bits; it keeps
    // 8 bits without parity, so those are checked in what was asked.
    termios t{};
    ASSERT_EQ(tcgetattr(slave_, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.baud;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.stopBits;
    tcflag_t asked = serialControlFlags(SerialLine{c.baud, c.parity, c.wordLength, c.stopBits});
    EXPECT_EQ(asked & CSIZE, c.size) << c.baud;
    EXPECT_EQ((asked & PARENB) != 0, c.parityOn) << c.parity;
    EXPECT_EQ((asked & PARODD) != 0, c.odd) << c.parity;
    EXPECT_EQ((asked & CMSPAR) != 0, c.stick) << c.parity;
    EXPECT_EQ((asked & CSTOPB) != 0, c.twoStops) << c.stopBits;
  }
  // The pages arrive as a printer would get them.
  word(PrintWord::kWordLength, 3);
  ASSERT_EQ(runPrintCommand(5115), 2) << (messages().empty() ? "" : messages().back());
  std::string got;
  ASSERT_TRUE(printGo());
  got += received();
  ASSERT_TRUE(printPage());
  got += received();
  EXPECT_EQ(got, salesPagesCrLf());
  EXPECT_TRUE(messages().empty());
  // Quit closes the line; the next print command opens it again.
  EXPECT_EQ(runPrintCommand(5144), 0);
  runPrintCommand(5142);
  ASSERT_TRUE(printGo());
  EXPECT_EQ(received().substr(0, 4), "\r\n\r\n");
  EXPECT_TRUE(messages().empty());
}

TEST_F(SerialTest, ABusyLineAndBadSettingsStopWithTheirMessages) {
  word(PrintWord::kPort, 1);
  ASSERT_TRUE(choosePrinter());
  serialModemStatus = [](int, bool* ready) {
    *ready = false;
    return true;
  };
  printerPolicy.serialPolls = 3;
  printerPolicy.serialRounds = 2;
  printerPolicy.pauseMs = 1;
  EXPECT_EQ(runPrintCommand(5143), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{"29"});
  EXPECT_EQ(received(), "");

  messages().clear();
  word(PrintWord::kBaud, 9);
  EXPECT_EQ(runPrintCommand(5115), 0);
  word(PrintWord::kBaud, 7);
  word(PrintWord::kPort, 3);
  ScopedEnv missing("TALYX_COM2", path("no-such-tty"));
  EXPECT_EQ(runPrintCommand(5115), 0);
  EXPECT_EQ(messages(), (std::vector<std::string>{"171: 9", "179: 2"}));
}

TEST_F(SerialTest, AnXoffWithoutXonStopsPrintingWithMessage29) {
  word(PrintWord::kPort, 1);
  ASSERT_TRUE(choosePrinter());
  printerPolicy.serialRounds = 3;
  printerPolicy.pauseMs = 1;
  // The printer says XOFF before every character it is sent, and never
  // XON (the modem status check comes before each character).
  g_xoffTo = master_;
  serialModemStatus = [](int, bool* ready) {
    const char xoff = 19;
    if (write(g_xoffTo, &xoff, 1) != 1) return false;
    *ready = true;
    return true;
  };
  bool printed = printGo();
  EXPECT_FALSE(printed);
  EXPECT_EQ(messages(), std::vector<std::string>{"29"});
  EXPECT_LT(received().size(), salesPagesCrLf().size());
}

// Print files: the name rules, one save from choice to quit, a full disk.
TEST_F(DestinationTest, PrintFileNamesAreUpperCaseWithPrnOrAnExistingFileOfThatName) {
  apptest::writeBytes(path("Report.prn"), {'o', 'l', 'd'});
  struct Case {
    std::string typed, chosen;
  } cases[] = {
      {path("out"), path("OUT.PRN")},
      {path("list.txt"), path("LIST.TXT")},
      {path("report"), path("Report.prn")},
      {path("Report.prn"), path("Report.prn")},
  };
  for (const Case& c : cases) EXPECT_EQ(printFileNameFor(c.typed), c.chosen) << c.typed;
}

TEST_F(DestinationTest, APrintFileStaysOpenUntilQuitAndIsReplacedWhole) {
  apptest::writeBytes(path("SALES.PRN"), {'o', 'l', 'd'});
  ASSERT_TRUE(choosePrintFile(path("sales")));
  ASSERT_TRUE(printGo());
  // Until quit the file keeps what it held.
  EXPECT_EQ(fileText(path("SALES.PRN")), "old");
  ASSERT_TRUE(printPage());
  EXPECT_EQ(runPrintCommand(5144), 0);
  EXPECT_EQ(fileText(path("SALES.PRN")), salesPagesCrLf());
  // Reopened after quit: the second print replaces the first.
  runPrintCommand(5142);
  range(PrintRangeField::kBorderRows, 0, 0, 0, 0);
  range(PrintRangeField::kPrintRange, 1, 2, 1, 2);
  word(PrintWord::kUnformatted, 1);
  ASSERT_TRUE(choosePrintFile(path("SALES.PRN")));
  ASSERT_TRUE(printGo());
  EXPECT_EQ(runPrintCommand(5144), 0);
  EXPECT_EQ(fileText(path("SALES.PRN")), "  Item 2    \r\n");
}

TEST_F(DestinationTest, TheEndOfTheRunPutsAnOpenPrintFileInPlace) {
  ASSERT_TRUE(choosePrintFile(path("END")));
  ASSERT_TRUE(printGo());
  ASSERT_TRUE(printPage());
  EXPECT_FALSE(fileExists(path("END.PRN")));
  endPrinting();
  EXPECT_EQ(fileText(path("END.PRN")), salesPagesCrLf());
  EXPECT_EQ(printState.destination, PrintDestination::kNone);
}

TEST_F(DestinationTest, AFullDiskStopsPrintingAndKeepsTheOldFile) {
  apptest::writeBytes(path("OUT.PRN"), {'o', 'l', 'd'});
  ASSERT_TRUE(choosePrintFile(path("OUT.PRN")));
  saveCalls.write = [](int, const void*, size_t) -> long {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(runPrintCommand(5143), 0);
  saveCalls = kSystemSaveCalls;
  EXPECT_EQ(messages(), std::vector<std::string>{"29"});
  EXPECT_EQ(fileText(path("OUT.PRN")), "old");
  EXPECT_EQ(printState.destination, PrintDestination::kNone);
  EXPECT_EQ(printState.printFileName, "");
  // No temporary file is left beside it.
  int others = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_))
    if (isSaveTempName(e.path().filename().string())) ++others;
  EXPECT_EQ(others, 0);
  // The engine goes on: another print file works.
  messages().clear();
  ASSERT_TRUE(choosePrintFile(path("OUT.PRN")));
  EXPECT_TRUE(printGo());
  EXPECT_TRUE(messages().empty());
}

TEST_F(DestinationTest, APrintFileThatCannotBeMadeIsMessage29) {
  EXPECT_FALSE(choosePrintFile(path("missing/dir/OUT")));
  EXPECT_EQ(messages(), std::vector<std::string>{"29"});
  EXPECT_EQ(printState.destination, PrintDestination::kNone);
}

}  // namespace
}  // namespace printtest
