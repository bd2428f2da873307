// The graphs in the run: the F10 key and command 4000, which show the
// current graph until a key, and the graph dump that a script asks for
// with --dump-graph.
//
// Owns the dump's path and the choice of the graph device from the run's
// display class and colour setting. Draws through graph/, shows through
// graph/show.h, reads keys through the run's key fetch.
#pragma once

#include <string_view>

#include "graph/draw.h"

// The graph device for the screen now, for a graph that wants colour or
// not; false when the display has no graphics.
bool runGraphDevice(bool colourGraph, GraphDevice* out);

// F10 and command 4000: the current graph on the screen until a key; the
// error beep when it has no data or the display no graphics.
void showCurrentGraph();
int drawGraphCommand();   // 4000: closes the menu
// 1026: asks for a file name (message 271, extension PIC) and writes the
// current graph into it as a picture file; stays in the menu.
int savePictureCommand();
// 1027: asks for a graph name (message 264), makes that graph current and
// shows it; the error beep for a name that is not there. Back one level.
int viewNamedGraphCommand();

// Installs the F10 key's hook, and the text screen's claim that closes a
// graph held by {GRAPHON} when a box, a prompt or the edit line opens.
void installGraphHooks();
// Fills the slots of 4000, 1026 and 1027 (installBuiltInCommands calls
// it); false when an entry was refused.
bool registerGraphCommands();
// Fills the slots of {GRAPHON} and {GRAPHOFF}; false when one was refused.
bool registerGraphMacroCommands();

// The PNG of the current graph written when the engine ends.
void setGraphDumpPath(std::string_view path);
// Writes it when one was asked for; false (said on standard error) when
// it could not be written.
bool writeGraphDump();
