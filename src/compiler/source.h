// The application source: what an author writes, read from a TOML file
// into plain records that the compiler turns into an application file.
//
// Owns nothing global. The reader (sourceread.cpp, with a file per section
// of the source) uses toml++ for the syntax and checks every table against
// the fields this format knows, so that a misspelt field is an error rather
// than something silently left out. Every error and warning names the file, line and column of the
// value it is about. docs/source-format.md is the reference of the format.
//
// What the reader leaves for the compiler: the formulas as text (they are
// compiled with the engine's own parser once the range names and the used
// area are known) and the messages the author overrides (the default
// catalogue is added by the compiler). Everything else is already in the
// ApplicationDescription that the builder writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/builder.h"

struct SourcePosition {
  std::string file;
  int line = 0;     // 1-based; 0 when unknown
  int column = 0;
};

struct SourceProblem {
  SourcePosition where;
  std::string message;
};
// "file:line:column: error: message" (or "warning: ").
std::string problemText(const SourceProblem& problem, bool warning = false);

// How a formula's unit computes: chosen by the compiler from the formula
// (integer arithmetic only where that cannot change the result), or fixed
// by the author.
enum class Arithmetic : uint8_t { kAuto, kReal, kInteger };

struct SourceFormula {
  int16_t column = 0;
  int16_t row = 0;
  std::string text;          // as a user types it, "+" or "@" and all
  Arithmetic arithmetic = Arithmetic::kAuto;
  SourcePosition where;
};

struct SourceMessage {
  int number = 0;
  std::string text;
  bool resident = false;
  SourcePosition where;
};

struct SourceApplication {
  // Cells (formula cells included, as records with the formula mark),
  // names, styles, settings, title screen, worksheet values, add-ins:
  // ready for the builder. `description.formulas` and `.messages` are
  // filled by the compiler.
  ApplicationDescription description;
  std::vector<SourceFormula> formulas;
  std::vector<SourceMessage> messages;
  // Off: only the messages the source gives (the dump of a file whose
  // table is not the default catalogue).
  bool defaultMessages = true;
  // The name stamped into a bound program (at most 8 characters); empty:
  // the output's base name.
  std::string name;
};

// Reads a source text; `fileName` is what errors call it. False when any
// error was found (all of them are in *errors). *out then holds what could
// be read, so that its formulas can still be compiled for their own errors
// (compileSourceText), but nothing of it is to be written.
bool readSourceText(std::string_view text, const std::string& fileName, SourceApplication* out,
                    std::vector<SourceProblem>* errors);
// Reads the file at `path`.
bool readSourceFile(const std::string& path, SourceApplication* out, std::vector<SourceProblem>* errors);

// Cell names of the source: "A1" .. "IV32000", letters in either case, no
// "$". False for anything else.
bool parseCellName(std::string_view text, int* column, int* row);
// A range "A1..C5" (or one cell, or "A5..C*" for a range through the last
// row in use). False for anything else.
bool parseRangeName(std::string_view text, CellRange* range);
std::string cellNameText(int column, int row);
std::string columnNameText(int column);
// The text parseRangeName reads back.
std::string rangeNameText(const CellRange& range);

// One graph table's fields (the body of [graph]) as the 466 bytes of its
// record; false with the problems when the text has any.
bool graphRecordFromSource(std::string_view text, std::string* bytes, std::string* problems);
