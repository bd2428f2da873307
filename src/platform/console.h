// The process's standard output and standard error, for what the engine
// says to the shell that started it (help, version, the reason of a
// fatal exit). Texts are UTF-8 here.
#pragma once

#include <string_view>

void consoleOut(std::string_view text);
void consoleError(std::string_view text);
// True when standard input and output are both terminals.
bool consoleIsTerminal();
