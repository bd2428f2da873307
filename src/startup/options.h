// The engine program's options: how scripts and tests drive it.
//
//   talyx [options] APPFILE [DATAFILE]     runtime mode
//   NAME  [options] [DATAFILE]             a bound executable
//
// Options come before the positional arguments ("--" ends them):
// --headless, --keys TEXT, --keys-file FILE, --dump-screen FILE,
// --dump-cells FILE, --dump-graph FILE, -h and --help, --version; any other argument that
// starts with "-" is refused. Exit codes: 0 after the quit command (or
// the end of a key script in READY mode), 1 a fatal error (also keys
// that ran out while the engine waited for an answer, and a dump file
// that could not be written), 2 the usage message or a bad option, 3 an
// internal assertion, 4 a store or memory error.
#pragma once

#include <string>
#include <vector>

struct EngineOptions {
  bool headless = false;
  bool help = false;
  bool version = false;
  std::string keys;          // key script text, --keys and --keys-file joined
  std::string dumpPath;
  std::string cellDumpPath;
  std::string graphDumpPath;
  std::vector<std::string> positional;
  std::string error;         // set when the options are malformed
};

EngineOptions parseEngineOptions(const std::vector<std::string>& argv);
std::string engineHelpText(const std::string& programName);
// The whole program: options, process start and the main loop.
int talyxMain(int argc, char** argv);
