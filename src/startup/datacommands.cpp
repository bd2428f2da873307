// The third group's handler table.
#include "startup/datacommands.h"

#include "data/fill.h"
#include "data/parse.h"
#include "data/sort.h"
#include "startup/commands.h"

namespace {

// Binds the data layer's routines and the DIF exchange to their command numbers for
// registerBuiltInCommands. Numbers that share a routine are told apart only by the argument it
// receives, so a number added here must also be known there.
constexpr BuiltInCommandEntry kDataCommands[] = {
    {3002, runSortCommand}, {3010, runSortCommand}, {3011, runSortCommand},
    {3012, runSortCommand}, {3013, runSortCommand}, {3014, runSortCommand},
    {3034, parseCommand},   {3035, parseCommand},   {3036, parseCommand},
    {3037, parseCommand},   {3038, parseCommand},   {3039, parseCommand},
    {3000, difCommand},     {3001, difCommand},     {3003, fillCommand},    {3024, distributionCommand},
};

}  // namespace

bool registerDataGroupCommands() { return registerBuiltInCommands(kDataCommands); }
