// Option parsing and the program's entry.
#include "startup/options.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "macro/keyscript.h"
#include "startup/graphs.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/stamp.h"

namespace {

// Key scripts are read as a stream (a pipe works) up to this size; a
// longer one, or a device that never ends, is refused.
constexpr size_t kMaxKeyScriptBytes = 16u << 20;

// The key script at `path` appended to `text`; the reason when it cannot be.
std::string readKeyScript(const std::string& path, std::string* text) {
  // What was read before a failure stays in `text`; the caller stops at the returned reason, so a
  // partial script is not typed.
  FileHandle f = fileOpen(path, FileAccess::Read);
  if (f == kNoFile) return "cannot read the key file " + path;
  char buffer[65536];
  size_t total = 0;
  long n;
  while ((n = fileRead(f, buffer, sizeof buffer)) > 0) {
    total += static_cast<size_t>(n);
    // Checked before appending, so at most 16,777,216 bytes are added; a script of exactly that
    // size still passes.
    if (total > kMaxKeyScriptBytes) {
      fileClose(f);
      return "the key file " + path + " is longer than 16 MB";
    }
    text->append(buffer, static_cast<size_t>(n));
  }
  fileClose(f);
  // A count of zero is the end of the file, a negative one a failed read. The empty string stands
  // for success.
  return n == 0 ? std::string() : "cannot read the key file " + path;
}

// A dump file is written when the engine ends: a directory that is not
// there is better said before the run than after it.
bool dumpDirectoryExists(const std::string& path) {
  // A bare file name has no directory part and passes without a check.
  std::string_view dir = pathDirectory(path);
  return dir.empty() || directoryExists(std::string(dir));
}

}  // namespace

EngineOptions parseEngineOptions(const std::vector<std::string>& argv) {
  EngineOptions o;
  // Starts behind the program name. The lambda below shares this index and moves it on when it
  // takes the next argument as a value.
  size_t i = 1;
  // Matches an option in both forms, "--keys=TEXT" and "--keys TEXT". True means that the argument
  // was this option, even if its value is missing and o.error is set, so the chain of tests below
  // ends there; the branches that go on to check a path therefore look at o.error first.
  // "--keys-file=F" is not taken for "--keys", because the compared prefix includes the "=".
  auto value = [&](const std::string& arg, const char* name, std::string* out) {
    std::string prefix = std::string(name) + "=";
    if (arg.compare(0, prefix.size(), prefix) == 0) {
      *out = arg.substr(prefix.size());
      return true;
    }
    // The next argument becomes the value whatever it starts with: "--keys --headless" types the
    // text "--headless" and does not switch the mode.
    if (arg != name) return false;
    if (i + 1 >= argv.size()) {
      o.error = std::string(name) + " needs a value";
      return true;
    }
    *out = argv[++i];
    return true;
  };
  for (; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    // Anything that starts with "-" is an option; a file whose name does
    // start with one is given after "--".
    if (arg.empty() || arg[0] != '-') break;
    std::string text;
    if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (value(arg, "--keys", &text)) {
      // Appends, so --keys and --keys-file can be repeated and mixed and are typed in command-line
      // order. A repeated dump option replaces the earlier path instead.
      o.keys += text;
    } else if (value(arg, "--keys-file", &text)) {
      if (o.error.empty()) o.error = readKeyScript(text, &o.keys);
    } else if (value(arg, "--dump-screen", &text)) {
      o.dumpPath = text;
      if (o.error.empty() && !dumpDirectoryExists(text)) o.error = "--dump-screen: no directory for " + text;
    } else if (value(arg, "--dump-cells", &text)) {
      o.cellDumpPath = text;
      if (o.error.empty() && !dumpDirectoryExists(text)) o.error = "--dump-cells: no directory for " + text;
    } else if (value(arg, "--dump-graph", &text)) {
      o.graphDumpPath = text;
      if (o.error.empty() && !dumpDirectoryExists(text)) o.error = "--dump-graph: no directory for " + text;
    } else {
      o.error = "unknown option " + arg;
    }
    // The first error ends the parsing, and the positional arguments are then left empty.
    if (!o.error.empty()) return o;
  }
  // Options end at the first file name: in "APP --headless" the second word is handed on as a
  // positional argument.
  for (; i < argv.size(); ++i) o.positional.push_back(argv[i]);
  return o;
}

std::string engineHelpText(const std::string& programName) {
  bool bound = readProgramStamp().boundMode;
  std::string usage = "Usage: " + programName + (bound ? " [options] [DATAFILE]\n" : " [options] APPFILE [DATAFILE]\n");
  return usage +
         (bound ? "Runs this application on the data file DATAFILE.\n"
                : "Runs the compiled application APPFILE (extension .OVR when none is given)\n"
                  "on the data file DATAFILE.\n") +
         "\nOptions:\n"
         "  --headless          run without a terminal; the screen lives in memory\n"
         "  --keys TEXT         type these keys, written as in a macro: characters as\n"
         "                      they are, \"~\" for Enter, key names in braces with an\n"
         "                      optional count ({DOWN 3}, {ESC}, {F9}, {ALT-C})\n"
         "  --keys-file FILE    type the keys written in FILE (a pipe too; up to 16 MB)\n"
         "  --dump-screen FILE  when the engine ends, write the last screen to FILE\n"
         "                      as UTF-8 text, one line per screen row\n"
         "  --dump-cells FILE   when the engine ends, write every worksheet cell to FILE,\n"
         "                      one line each: ADDRESS, KIND and VALUE separated by tabs\n"
         "  --dump-graph FILE   when the engine ends, write the current graph to FILE\n"
         "                      as a PNG picture\n"
         "  -h, --help          show this text\n"
         "  --version           show the version\n"
         "\nKeys are typed one at a time as the engine asks for them. In headless mode\n"
         "every message is also said on standard error, and the engine ends as the\n"
         "quit command does once the keys are used up in READY mode; keys that run\n"
         "out while a message or prompt waits end the run there, with exit code 1.\n"
         "Exit codes: 0 quit, 1 fatal error, 2 usage, 3 internal assertion, 4 store\n"
         "or memory error.\n"
         "\nData files are saved whole or not at all; an application may compress\n"
         "them, and scramble them with a key made from its password. Scrambling is\n"
         "a feature of the file format, not security: the key is one byte.\n";
}

int talyxMain(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  std::string program = args.empty() ? "talyx" : std::string(pathName(args[0]));
  EngineOptions o = parseEngineOptions(args);
  // Errors come before --help and --version, so "--help --bogus" reports the unknown option and
  // ends with code 2.
  if (!o.error.empty()) {
    consoleError(program + ": " + o.error + "\n" + engineHelpText(program));
    return 2;
  }
  if (o.help) {
    consoleOut(engineHelpText(program));
    return 0;
  }
  if (o.version) {
    consoleOut(program + " " TALYX_VERSION "\n");
    return 0;
  }
  std::vector<BiosKey> keys;
  std::string keyError;
  // Converted before a screen is opened, so that a mistake is still reported on the plain console.
  // o.keys also holds the text of key files, so their mistakes are reported under "--keys" too.
  if (!keyScriptToBios(o.keys, &keys, &keyError)) {
    consoleError(program + ": --keys: " + keyError + "\n");
    return 2;
  }
  // Headless runs skip this test, which lets them work with redirected input and output.
  if (!o.headless && !consoleIsTerminal()) {
    consoleError(program + ": standard input and output are not a terminal; run it with --headless\n");
    return 2;
  }
  // Cleared first, so that the queue holds just the keys of this command line.
  scriptKeysClear();
  scriptKeysAppend(keys);
  scriptKeysSetTypedWhenAsked(true);
  if (o.headless) {
    // With the screen only in memory, messages are echoed to standard error, keys come from the
    // script source, and tones are not waited for.
    setMessageEcho(true);
    screenOpen(&kHeadlessBackend);
    keyboardUseSource(&kScriptSource);
    soundSetWaitForTones(false);
  } else {
    if (!screenOpen(&kTerminalBackend)) {
      consoleError(program + ": cannot use this terminal (is TERM set to a known type?); run it with --headless\n");
      return 2;
    }
    // Keys given with --keys are typed first, then the terminal's.
    keyboardUseSource(&kTerminalKeySource);
  }
  // The data file's directory becomes current during the run: the dump
  // files are named from where the engine was started.
  setScreenDumpPath(o.dumpPath.empty() ? o.dumpPath : fullPath(o.dumpPath));
  // A path left empty because its option was not given is passed on empty, not made into a full
  // path.
  setCellDumpPath(o.cellDumpPath.empty() ? o.cellDumpPath : fullPath(o.cellDumpPath));
  setGraphDumpPath(o.graphDumpPath.empty() ? o.graphDumpPath : fullPath(o.graphDumpPath));
  processStart(o.positional);
  // No return follows, so this call must not come back. The codes returned above belong to runs
  // that end before the engine starts; a started engine does not deliver its exit code through
  // this function.
  runForever();
}
