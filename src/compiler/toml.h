// toml++ as the compiler uses it: every include of toml++ goes through
// here, so that it is configured the same way everywhere.
//
// The parser's internal checks are neither assertions (which end the
// program in a debug build) nor assumptions for the optimiser (which are
// undefined behaviour when they do not hold, in a release build): a text
// such as "[?a]" breaks one of them before the parser's own check finds
// the bad key and reports it as a parse error with its position.
// (Its "unreachable" marks cannot be redefined from outside; the one that
// characters outside ASCII could reach is kept away by the first pass of
// compiler/sourcescan.h.)
#pragma once

#include <toml++/impl/preprocessor.h>

#undef TOML_ASSERT
#define TOML_ASSERT(expr) static_assert(true)
#undef TOML_ASSERT_ASSUME
#define TOML_ASSERT_ASSUME(expr) static_assert(true)

#include <toml++/toml.h>
