// The data parse: long labels (lines of imported text down a column) cut
// into fields by format lines and entered into an output range, one row
// per line; and the commands that make and edit format lines and set the
// ranges (3034 to 3039).
//
// Owns the meaning of the parse settings in the store layout block (the
// input column and the output range). A format line is a label with the
// "|" prefix whose characters mark where each field lies and what it
// holds: D date, T time, V number, L label, S skipped, ">" the field goes
// on, "*" no field. Fields are entered as keyboard entries
// (screen/entry.h); dates, times and numbers are read as the date, time
// and value functions read text.
#pragma once

#include <string>
#include <string_view>

#include "store/cellentry.h"

constexpr int kMsgParseInput = 284;
constexpr int kMsgParseOutput = 285;
constexpr int kMsgNoFormatLine = 221;
constexpr int kMsgBadFormatLine = 159;

// Whether the text (in capitals) is a valid format line.
bool validFormatLine(std::string_view line);
// The format line made from a sample line.
std::string formatLineFor(std::string_view sample);

// Cuts a data line into its fields under a format line (in capitals).
struct ParsedLine {
  int count = 0;
  EntryValue fields[256];
};
void parseLine(std::string_view line, std::string_view format, ParsedLine* out);

// Commands 3034 to 3039.
int parseCommand(int number);
