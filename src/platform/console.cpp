// Standard output and standard error.
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

// Both writers pass the length, so text needs no terminating zero, and flush at once so nothing
// lingers in stdio's buffer.
void consoleOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void consoleError(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

bool consoleIsTerminal() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }
