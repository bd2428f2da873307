// A small assembler for formula code, used only by tests: primitive
// mnemonics and their operands in, code bytes out.
//
//   Int 5  Real 2.5  Long 70000  Str 'it''s'      constants
//   Cell A1  CellAdd B2  Range A1..B5  Range A3..A0  (last row 0: open)
//   JumpIfFalse else  ...  Jump end  else: ...  end:   labels
//   Choose 2 one two end   one: ...  two: ...  end:    N, then N + 1 labels
//   App 1 160                                          count, selector
//   @SQRT  @SUM                                        functions by name
//   #600  word 7  byte 255                             raw code words and bytes
//
// Errors throw std::invalid_argument with the offending token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace formulatest {

std::vector<uint8_t> assemble(std::string_view source);

// A whole formula unit: header 257 (258 with `integerMode`), the target,
// flags with the length, then the assembled expression.
std::vector<uint8_t> unitCode(std::string_view target, std::string_view expression,
                              bool integerMode = false);
// A unit whose formula is a single cell reference.
std::vector<uint8_t> singleReferenceUnit(std::string_view target, std::string_view reference,
                                         bool integerMode = false);

// "B12" -> column 2, row 12; any row up to 65535 is taken.
bool parseCellName(std::string_view text, int* column, int* row);

}  // namespace formulatest
