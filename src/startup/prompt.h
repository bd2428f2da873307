// The start-up's own questions (another data file, another application):
// the application's message and the kind of name wanted, answered on the
// line editor of every prompt (screen/entry.h) in its question kind; and
// the questions answered with one key (erase a file, a DIF orientation).
//
// Owns nothing. Keys come from the engine's key fetch (nextKey), so macros
// and key scripts can answer; a key script used up here ends the run at
// the question (the fetch's keys-ran-out hook), with exit code 1.
#pragma once

#include <string>
#include <string_view>

// Gives the answer, or "" for Esc; `pattern` (for example "*.OVR") is
// shown after the message as the kind of name wanted.
std::string promptForText(int messageNumber, std::string_view pattern);
// Shows `question` on the panel's prompt line and waits for one key (Esc
// and Ctrl-Break come back as themselves); the panel is repainted after.
int askOneKey(const std::string& question);
