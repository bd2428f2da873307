// The data fill (3003: an arithmetic sequence down the columns of a range)
// and the distribution (3024: how many values of a range fall into each
// interval of a column of bins).
//
// Owns the meaning of their settings in the store layout block (start,
// step, stop, the fill range, the values and bin ranges). Every cell they
// write is entered as a keyboard entry (screen/entry.h), so protection and
// the edit locks apply; asks through the POINT mode and the edit line.
#pragma once

constexpr int kMsgFillRange = 190;
constexpr int kMsgFillStart = 191;
constexpr int kMsgFillStep = 192;
constexpr int kMsgFillStop = 193;
constexpr int kMsgDistributionValues = 235;
constexpr int kMsgDistributionBins = 236;

// Command 3003: 0, or 2 when left at the range prompt.
int fillCommand(int number);
// Command 3024: 0, or 2 when left at the values prompt.
int distributionCommand(int number);
