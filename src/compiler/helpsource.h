// The help source: an application's help screens as plain text, and back.
//
// Owns nothing global; the help file's bytes are menus/help.h's.
//
//   @1                      a line "@N" starts screen N (1, 2, ... in order;
//   Contents                a number skipped is an empty screen)
//   Loans{->2}              "{->N}" ending a line links it to screen N;
//   @@ at the start         a line starting "@@" shows one "@"
//
// Every other line is a line of the current screen, as it stands (blanks
// before "{->N}" are part of its text). A screen holds at most 18 lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codec/helpfile.h"

using HelpScreens = std::vector<std::vector<HelpLine>>;

// The screens of the text; false with `error` ("line N: ...") for a line
// before the first "@N", a number out of order or above 65535, a link of
// no screen number, or a screen of more than 18 lines.
bool parseHelpSource(std::string_view text, HelpScreens* screens, std::string* error);
// The text of the screens (parseHelpSource gives them back).
std::string helpSourceText(const HelpScreens& screens);
