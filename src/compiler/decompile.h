// The decompiler: formula code back to formula text.
//
// Owns nothing global. The text is what a user would type for the same
// code: compiling it with the engine's parser gives the same bytes for any
// code the parser lays out itself (the application dump relies on that).
// Parentheses are written only where the parser's operator levels need
// them: "#AND#" "#OR#" 1, prefix "#NOT#" 2, comparisons 3, "+" "-" 4,
// "*" "/" 5, "^" 6, prefix "-" 7, "&" 8; binary operators group from the
// left, and a prefix operator takes in every following operator above its
// own level. Numbers and argument lists are written in the notation that
// `international` holds (its decimal character and argument separator;
// the caller sets it to the application's), reals with the fewest digits
// that read back as the same double.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/builder.h"
#include "compiler/exprtree.h"

// Text of a tree; add-in calls are named from `addIns` (an unknown number
// gives "@APP" with a note, which does not compile back).
std::string exprText(const ExprTree& tree, const std::vector<AddInSpec>& addIns);

// Text of expression code (a unit's expression, or stand-alone code ended
// by 508). False with a reason when the code has no text form.
bool decompileExpression(const uint8_t* code, int length, const std::vector<AddInSpec>& addIns,
                         std::string* text, std::string* problem);

// Text of a whole formula unit (header, target, flags, expression), as the
// parser reads it (no leading "+"). *integerMode tells the unit's header.
bool decompileUnit(const std::vector<uint8_t>& unit, const std::vector<AddInSpec>& addIns, std::string* text,
                   bool* integerMode, std::string* problem);

// A number as formula text that the parser reads back as the same value.
std::string numberText(double value);
