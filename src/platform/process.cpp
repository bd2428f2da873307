// Processes on POSIX: posix_spawn and waitpid for the swap-and-run service,
// execv for the application switch, sigaction for Ctrl-Break.
//
// A named program is started directly with its tail split into arguments,
// so a tail typed by the user cannot smuggle shell syntax into the call;
// only the command interpreter with "/C" ever interprets a command line.
#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/screen.h"

extern char** environ;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmedLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return text.substr(i);
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// `base` as an executable, trying the DOS extensions when it has none.
std::string findWithExtensions(const std::string& base) {
  const bool hasExtension = !pathExtension(base).empty();
  const char* const suffixes[] = {"", ".COM", ".EXE"};
  for (const char* suffix : suffixes) {
    std::string found = fileFindCaseless(base + suffix);
    if (!found.empty() && isExecutableFile(found)) return fullPath(found);
    if (hasExtension) break;
  }
  return {};
}

// The command interpreter: $SHELL stands for COMSPEC.
std::string commandInterpreter() {
  std::string shell = envValue("SHELL");
  if (!shell.empty()) {
    std::string found = findProgram(shell);
    if (!found.empty()) return found;
  }
  return isExecutableFile("/bin/sh") ? std::string("/bin/sh") : std::string();
}

// "/C command", "/c command" or "-c command": the rest is one command line.
bool isCommandSwitch(std::string_view tail) {
  return tail.size() >= 2 && (tail[0] == '/' || tail[0] == '-') && (tail[1] == 'C' || tail[1] == 'c') &&
         (tail.size() == 2 || isBlank(tail[2]));
}

std::vector<char*> pointersTo(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// The child gets the signals a freshly started program expects, whatever
// the engine blocks or ignores itself.
void defaultSignals(posix_spawnattr_t& attr) {
  sigset_t none, reset;
  sigemptyset(&none);
  sigemptyset(&reset);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGHUP, SIGTERM, SIGALRM, SIGUSR1,
                  SIGUSR2})
    sigaddset(&reset, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &reset);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

int spawnAndWait(const std::string& path, const std::vector<std::string>& arguments,
                 const std::vector<std::string>* environment) {
  std::vector<char*> argv = pointersTo(arguments);
  std::vector<char*> envp;
  char** childEnvironment = environ;
  if (environment != nullptr && !environment->empty()) {
    envp = pointersTo(*environment);
    childEnvironment = envp.data();
  }
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return kRunNoSwapRoom;
  defaultSignals(attr);
  // Output the engine has buffered belongs before the child's.
  std::fflush(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv.data(), childEnvironment);
  posix_spawnattr_destroy(&attr);
  if (rc == E2BIG) return kRunNoEnvironment;
  if (rc == ENOMEM || rc == EAGAIN) return kRunNoSwapRoom;
  if (rc != 0) return kRunNotFound;  // not a program after all (ENOEXEC, EACCES, ...)
  int status = 0;
  pid_t waited;
  do waited = ::waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  // With SIGCHLD ignored the child is reaped for us and its code is lost.
  if (waited < 0) return 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return WTERMSIG(status) + 128 > 255 ? 255 : WTERMSIG(status) + 128;
  return 0;
}

ExitHandler exitHandlers[kMaxExitHandlers];
int exitHandlerCount = 0;

volatile std::sig_atomic_t breakFlagValue = 0;
struct sigaction savedInterruptAction;
bool breakHooked = false;

extern "C" {
static void onInterrupt(int) { breakFlagValue = -1; }
}

}  // namespace

std::vector<std::string> splitCommandTail(std::string_view tail) {
  std::vector<std::string> arguments;
  size_t i = 0;
  for (;;) {
    while (i < tail.size() && isBlank(tail[i])) ++i;
    if (i >= tail.size()) break;
    std::string argument;
    bool quoted = false;
    while (i < tail.size() && (quoted || !isBlank(tail[i]))) {
      if (tail[i] == '\\') {
        // Backslashes are literal unless a quote follows: then each pair
        // is one backslash and an odd one makes the quote literal.
        size_t run = 0;
        while (i + run < tail.size() && tail[i + run] == '\\') ++run;
        if (i + run < tail.size() && tail[i + run] == '"') {
          argument.append(run / 2, '\\');
          if (run % 2 == 1) {
            argument += '"';
            i += run + 1;
          } else {
            i += run;
          }
        } else {
          argument.append(run, '\\');
          i += run;
        }
      } else if (tail[i] == '"') {
        quoted = !quoted;
        ++i;
      } else {
        argument += tail[i++];
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

int runProgram(std::string_view program, std::string_view tail, const std::vector<std::string>* environment,
               int swapMode, unsigned paragraphsNeeded) {
  (void)swapMode;
  (void)paragraphsNeeded;
  std::vector<std::string> arguments;
  std::string path;
  if (program.empty()) {
    path = commandInterpreter();
    if (path.empty()) return kRunNotFound;
    arguments.push_back(path);
    std::string_view rest = trimmedLeft(tail);
    if (isCommandSwitch(rest)) {
      arguments.emplace_back("-c");
      arguments.emplace_back(trimmedLeft(rest.substr(2)));
    } else {
      for (std::string& a : splitCommandTail(rest)) arguments.push_back(std::move(a));
    }
  } else {
    path = findProgram(program);
    if (path.empty()) return kRunNotFound;
    arguments.push_back(path);
    for (std::string& a : splitCommandTail(tail)) arguments.push_back(std::move(a));
  }
  return spawnAndWait(path, arguments, environment);
}

int runProgramOnTerminal(std::string_view program, std::string_view tail, std::string_view banner) {
  const DisplayBackend* backend = screenBackend();
  screenClose();
  if (!banner.empty() && consoleIsTerminal()) consoleOut(std::string(banner) + "\n");
  int code = runProgram(program, tail, nullptr, 0, 0);
  screenOpen(backend);
  // The terminal's interrupt key typed for the program is no break of ours.
  setBreakFlag(0);
  return code;
}

int runProgramWithArguments(std::string_view program, const std::vector<std::string>& arguments) {
  std::string path = findProgram(program);
  if (path.empty()) return kRunNotFound;
  std::vector<std::string> all{path};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return spawnAndWait(path, all, nullptr);
}

std::string findProgram(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return {};
  std::string found = findWithExtensions(std::string(name));
  if (!found.empty() || name.find('/') != std::string_view::npos) return found;
  std::string searchPath = envValue("PATH");
  size_t start = 0;
  while (start < searchPath.size()) {
    size_t end = searchPath.find(':', start);
    if (end == std::string::npos) end = searchPath.size();
    std::string_view dir = std::string_view(searchPath).substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;  // the current directory was tried first
    found = findWithExtensions(pathJoin(dir, name));
    if (!found.empty()) return found;
  }
  return {};
}

bool replaceProgram(std::string_view path, const std::vector<std::string>& arguments) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  const std::string program(path);
  std::vector<std::string> args = arguments.empty() ? std::vector<std::string>{program} : arguments;
  std::vector<char*> argv = pointersTo(args);
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  return false;
}

bool envPresent(const char* name) { return name != nullptr && std::getenv(name) != nullptr; }

std::string envValue(const char* name) {
  const char* value = name != nullptr ? std::getenv(name) : nullptr;
  return value != nullptr ? std::string(value) : std::string();
}

std::string selfExecutablePath() {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    if (buffer.size() > (1u << 16)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

bool registerExitHandler(ExitHandler handler) {
  if (handler == nullptr || exitHandlerCount >= kMaxExitHandlers) return false;
  exitHandlers[exitHandlerCount++] = handler;
  return true;
}

void runExitHandlers() {
  // Each handler leaves the table before it runs, so one that ends the
  // process or registers another cannot make a handler run twice.
  while (exitHandlerCount > 0) {
    ExitHandler handler = exitHandlers[--exitHandlerCount];
    handler();
  }
}

void processExit(int code) {
  runExitHandlers();
  std::fflush(nullptr);
  std::exit(code);
}

void breakHook() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read that waits for a key returns, so the keyboard
  // layer sees the break at once.
  action.sa_flags = 0;
  // Hooking again after a child ran keeps the action saved the first time.
  ::sigaction(SIGINT, &action, breakHooked ? nullptr : &savedInterruptAction);
  breakHooked = true;
}

void breakUnhook() {
  if (!breakHooked) return;
  ::sigaction(SIGINT, &savedInterruptAction, nullptr);
  breakHooked = false;
}

namespace {

char g_emergencyPath[4096];
volatile std::sig_atomic_t g_emergencySet = 0;

extern "C" void onTermination(int sig) {
  emergencyRemoval();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

void setEmergencyRemoval(std::string_view path) {
  g_emergencySet = 0;
  if (path.empty() || path.size() >= sizeof g_emergencyPath) return;
  std::memcpy(g_emergencyPath, path.data(), path.size());
  g_emergencyPath[path.size()] = '\0';
  g_emergencySet = 1;
}

void emergencyRemoval() {
  if (g_emergencySet) ::unlink(g_emergencyPath);
  g_emergencySet = 0;
}

void hookTerminationSignals() {
  for (int sig : {SIGTERM, SIGHUP}) {
    struct sigaction current {};
    ::sigaction(sig, nullptr, &current);
    if (current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

int breakFlag() { return breakFlagValue; }
void setBreakFlag(int value) { breakFlagValue = static_cast<std::sig_atomic_t>(value); }
