// A plain text prompt on the second line of the control panel, for the
// start-up's own questions (another data file, another application).
//
// The message text, then the answer being typed (at most 240 characters):
// Enter accepts, Esc gives the empty answer, Backspace takes back a
// character, other keys that are no characters beep. Keys come from the
// engine's key fetch, so macros and key scripts can answer.
#pragma once

#include <string>
#include <string_view>

constexpr size_t kMaxAnswer = 240;

// Gives the answer; `pattern` (for example "*.OVR") is shown after the
// message as the kind of name wanted.
std::string promptForText(int messageNumber, std::string_view pattern);
