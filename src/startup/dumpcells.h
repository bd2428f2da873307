// The cell dump: every existing worksheet cell as one line
// "ADDRESS<TAB>KIND<TAB>VALUE" in store order (column by column, each
// column downward). KIND is real, long, label, plain-label, empty, err or
// na; labels carry their prefix character, reals 17 significant digits.
// Scripts and tests read values this way, free of screen formatting.
#pragma once

#include <string>
#include <string_view>

std::string cellDumpText();
bool writeCellDump(std::string_view path);
