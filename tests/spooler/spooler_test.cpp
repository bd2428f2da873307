// The print spooler for real: a CUPS daemon of the test's own (a private
// configuration directory and port, a queue whose device is a file),
// printing through "LPT1:" with lp, and the job's output compared with
// the golden pages; and the budget example's user printing its report
// from the menu to a print file and to the spooler, the same pages both
// times. Where cupsd cannot be started the test says why and is skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/engine_files.h"
#include "platform/process.h"
#include "print/print_fixture.h"
#include "print/sales_sheet.h"

extern char** environ;

namespace printtest {
namespace {

namespace fs = std::filesystem;

void writeText(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  int port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// Runs a program with its arguments, output to `log`; the exit code.
int runTool(const std::vector<std::string>& args, const std::string& log, pid_t* background = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  if (background) {
    *background = pid;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SpoolerTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    if (!fs::exists("/usr/sbin/cupsd") || findProgram("lp").empty() || findProgram("lpadmin").empty())
      GTEST_SKIP() << "cupsd, lp or lpadmin is not installed (Debian: cups-daemon and cups-client)";
    std::string pattern = (fs::temp_directory_path() / "talyxcupsXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    cups_ = pattern;
    chmod(cups_.c_str(), 0755);
    for (const char* d : {"conf", "spool", "tmp", "cache", "state", "log", "out", "bin", "bin/backend"}) {
      fs::create_directories(cups_ + "/" + d);
      chmod((cups_ + "/" + d).c_str(), 0777);
    }
    chmod((cups_ + "/bin").c_str(), 0755);
    chmod((cups_ + "/bin/backend").c_str(), 0755);
    // The scheduler's own helpers (cups-exec runs every backend) stay where
    // the package put them.
    std::error_code linked;
    fs::create_directory_symlink("/usr/lib/cups/daemon", cups_ + "/bin/daemon", linked);
    // The queue's device: each job's bytes into a file of its own.
    writeText(cups_ + "/bin/backend/tofile",
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct tofile \"Unknown\" \"Talyx test file\"'; exit 0; fi\n"
              "out=${DEVICE_URI#tofile:}-$1\n"
              "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out.part\" && mv \"$out.part\" \"$out\"\n",
              0755);
    int port = freePort();
    writeText(cups_ + "/conf/cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port) +
                                              "\nLogLevel info\nWebInterface No\nBrowsing No\n"
                                              "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
                                              "</Location>\n<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                              "    Allow all\n  </Limit>\n</Policy>\n");
    writeText(cups_ + "/conf/cups-files.conf",
              "RequestRoot " + cups_ + "/spool\nTempDir " + cups_ + "/tmp\nCacheDir " + cups_ + "/cache\nStateDir " +
                  cups_ + "/state\nServerRoot " + cups_ + "/conf\nErrorLog " + cups_ + "/log/error_log\nAccessLog " +
                  cups_ + "/log/access_log\nPageLog " + cups_ + "/log/page_log\nServerBin " + cups_ +
                  "/bin\nDataDir /usr/share/cups\nSystemGroup root\n");
    server_ = "127.0.0.1:" + std::to_string(port);
    setenv("CUPS_SERVER", server_.c_str(), 1);
    ASSERT_EQ(runTool({"/usr/sbin/cupsd", "-f", "-c", cups_ + "/conf/cupsd.conf", "-s", cups_ + "/conf/cups-files.conf"},
                      cups_ + "/log/cupsd.out", &cupsd_),
              0);
    // The daemon is up when it takes the queue.
    bool queued = false;
    for (int i = 0; i < 40 && !queued; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      int status = 0;
      if (waitpid(cupsd_, &status, WNOHANG) == cupsd_) {
        cupsd_ = 0;
        break;
      }
      queued = runTool({"lpadmin", "-p", "talyx", "-E", "-v", "tofile:" + cups_ + "/out/job"},
                       cups_ + "/log/lpadmin.out") == 0;
    }
    if (!queued) {
      std::string why = readText(cups_ + "/log/cupsd.out") + readText(cups_ + "/log/error_log") +
                        readText(cups_ + "/log/lpadmin.out");
      GTEST_SKIP() << "cupsd did not start here: " << why.substr(why.size() > 600 ? why.size() - 600 : 0);
    }
    start(salesSheet(), salesValues());
    salesPageSettings();
  }

  void TearDown() override {
    if (cupsd_ > 0) {
      kill(cupsd_, SIGTERM);
      waitpid(cupsd_, nullptr, 0);
    }
    unsetenv("CUPS_SERVER");
    unsetenv("TALYX_LPT1");
    if (!cups_.empty()) {
      std::error_code ignored;
      fs::remove_all(cups_, ignored);
    }
    PrintTest::TearDown();
  }

  // The output of every finished job, in job order, waiting up to 20 s
  // for `jobs` of them.
  std::string jobOutput(int jobs) {
    for (int i = 0; i < 80; ++i) {
      std::vector<std::string> files;
      for (const auto& e : fs::directory_iterator(cups_ + "/out")) {
        std::string name = e.path().filename().string();
        if (name.rfind("job-", 0) == 0 && name.find(".part") == std::string::npos) files.push_back(e.path().string());
      }
      if (int(files.size()) >= jobs) {
        std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
          return std::stoi(a.substr(a.rfind('-') + 1)) < std::stoi(b.substr(b.rfind('-') + 1));
        });
        std::string out;
        for (const std::string& f : files) out += readText(f);
        return out;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return "(no job arrived)";
  }

  std::string cups_, server_;
  pid_t cupsd_ = 0;
};

TEST_F(SpoolerTest, LPT1PrintsThroughTheSpoolerAndTheJobMatchesTheGoldenPages) {
  setenv("TALYX_LPT1", "talyx", 1);
  setPrintWord(appSettings, PrintWord::kPort, 0);
  ASSERT_EQ(runPrintCommand(5115), 2);
  ASSERT_TRUE(printGo());
  ASSERT_TRUE(printPage());
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(jobOutput(2), salesPagesCrLf()) << readText(cups_ + "/log/error_log").substr(0, 3000);
}

TEST_F(SpoolerTest, AQueueTheSpoolerDoesNotKnowIsMessage29) {
  setenv("TALYX_LPT1", "no-such-queue", 1);
  setPrintWord(appSettings, PrintWord::kPort, 0);
  ASSERT_EQ(runPrintCommand(5115), 2);
  EXPECT_EQ(runPrintCommand(5143), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{"29"});
}

TEST_F(SpoolerTest, TheBudgetsMenuPrintsTheReportToAFileAndToTheSpooler) {
  enginetest::copyExample(dir_, "BUDGET");
  // Print, File, a name, Go, Page, Align, Quit; then Print, Printer, Go,
  // Page, Quit.
  auto r = enginetest::runHeadless(dir_, "/PFreport~GPAQ/PRGPQ", "TALYX_LPT1=talyx", "BUDGET");
  ASSERT_EQ(r.exitCode, 0) << r.err << r.screen;
  std::string file = readText(path("REPORT.PRN"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3 * 66);
  EXPECT_NE(file.find("Household budget"), std::string::npos);
  EXPECT_EQ(jobOutput(2), file) << readText(cups_ + "/log/error_log").substr(0, 3000);
}

}  // namespace
}  // namespace printtest
