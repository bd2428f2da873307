// A first pass over an application source, before the TOML reader: the
// characters that reader must not be handed (see sourcescan.cpp).
//
// Owns nothing; touches nothing but the text it is given.
#pragma once

#include <string>
#include <string_view>

struct SourceCharacterProblem {
  int line = 0;
  int column = 0;   // in characters, from 1
  std::string message;
};

// False, with the first problem, when a character that is not ASCII stands
// outside quotes and comments, or after a backslash of a multi-line basic
// string (as its escape letter, or first on a continued line).
bool scanSourceCharacters(std::string_view text, SourceCharacterProblem* problem);
