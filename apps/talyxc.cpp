// talyxc: the application compiler. Everything but the command line is in
// src/compiler/.
//
//   talyxc SOURCE -o APP.OVR                 an application file and its data file
//   talyxc --bound SOURCE -o NAME [--engine PATH]   a program that runs the application
//   talyxc --dump APP.OVR [-o SOURCE]        an application file back as source
//
// Exit codes: 0 done (warnings may have been given), 1 the source or the
// file has errors or cannot be read, or an internal error (nothing was
// written), 2 a bad command line, 3 the output could not be written (the
// message says why; every old output file is as it was).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/dump.h"
#include "compiler/engineimage.h"
#include "compiler/output.h"
#include "compiler/source.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/save.h"

namespace {

constexpr int kExitNotWritten = 3;

const char kUsage[] =
    "Usage: talyxc SOURCE -o APPFILE\n"
    "       talyxc --bound SOURCE -o PROGRAM [--engine ENGINE]\n"
    "       talyxc --dump APPFILE [-o SOURCE] [--show-password]\n"
    "Compiles an application source (TOML) into an application file with its\n"
    "initial data file, or into a program that runs the application by itself;\n"
    "--dump prints an application file back as source.\n"
    "  -o FILE          the output file (--dump: standard output when not given)\n"
    "  --show-password  --dump: also an application that has a password\n"
    "                   (the source shows it in the clear; the password also\n"
    "                   scrambles data files, a format feature, not security)\n"
    "  --engine ENGINE  the engine program a bound program is made of\n"
    "                   (default: talyx beside this program)\n"
    "  --help           this text\n"
    "  --version        the version\n";

int usage(const std::string& problem) {
  std::fprintf(stderr, "talyxc: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

void printProblems(const std::vector<SourceProblem>& problems, bool warning) {
  for (const SourceProblem& p : problems) std::fprintf(stderr, "%s\n", problemText(p, warning).c_str());
}

// The source, compiled; false after the errors were printed.
bool compileSource(const std::string& path, SourceApplication* source, ApplicationDescription* description) {
  std::vector<SourceProblem> errors, warnings;
  bool ok = compileSourceFile(path, source, description, &errors, &warnings);
  printProblems(warnings, true);
  printProblems(errors, false);
  return ok;
}

std::string engineBesideThisProgram() {
  std::string self = selfExecutablePath();
  if (self.empty()) return {};
  return pathJoin(pathDirectory(self), "talyx");
}

// The size of a bound program, from the engine beside this program.
std::string boundSizeNote() {
  long long bytes = strippedEngineSize(engineBesideThisProgram());
  std::string size = bytes < 0 ? "a few hundred KB" : "about " + std::to_string((bytes + 1023) / 1024) + " KB";
  return "A bound program is the engine without its debug information (" + size +
         ")\nplus the application.\n";
}

int runCompiler(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool bound = false, dump = false, showPassword = false;
  std::string output, engine, input;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(boundSizeNote().c_str(), stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("talyxc %s\n", TALYX_VERSION);
      return 0;
    }
    if (a == "--bound") {
      bound = true;
    } else if (a == "--dump") {
      dump = true;
    } else if (a == "--show-password") {
      showPassword = true;
    } else if (a == "-o" || a == "--engine") {
      if (i + 1 >= args.size()) return usage(a + " needs a file name");
      (a == "-o" ? output : engine) = args[++i];
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      return usage("unknown option " + a);
    } else if (input.empty()) {
      input = a;
    } else {
      return usage("more than one input file");
    }
  }
  if (input.empty()) return usage("no input file");
  if (bound && dump) return usage("--bound and --dump do not go together");
  if (!engine.empty() && !bound) return usage("--engine belongs to --bound");
  if (showPassword && !dump) return usage("--show-password belongs to --dump");

  if (dump) {
    std::string text, error;
    if (!dumpApplicationFile(input, &text, &error, showPassword)) {
      std::fprintf(stderr, "%s: error: %s\n", input.c_str(), error.c_str());
      return 1;
    }
    if (output.empty()) {
      std::fputs(text.c_str(), stdout);
      return 0;
    }
    SaveResult result = saveFileWhole(output, text.data(), text.size());
    if (!saved(result)) {
      std::fprintf(stderr, "talyxc: %s\n", saveFailureText(result).c_str());
      return kExitNotWritten;
    }
    return 0;
  }

  if (output.empty()) return usage("no output file (-o)");
  SourceApplication source;
  ApplicationDescription description;
  if (!compileSource(input, &source, &description)) return 1;
  std::string error;
  bool notWritten = false;
  if (bound) {
    if (engine.empty()) engine = engineBesideThisProgram();
    std::string name = source.name.empty() ? defaultProgramName(output) : source.name;
    if (!writeBoundProgram(description, engine, name, output, &error, &notWritten)) {
      std::fprintf(stderr, "talyxc: %s\n", error.c_str());
      return notWritten ? kExitNotWritten : 1;
    }
    return 0;
  }
  if (!writeCompiledApplication(description, output, &error, &notWritten)) {
    std::fprintf(stderr, "talyxc: %s\n", error.c_str());
    return notWritten ? kExitNotWritten : 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The last resort: a fault that escapes is still a message and exit 1.
  try {
    return runCompiler(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "talyxc: internal error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "talyxc: internal error: an unknown exception\n");
  }
  return 1;
}
