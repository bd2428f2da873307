// A graph on the screen: its raster shown as a sixel image or drawn in the
// text screen's cells with half blocks, until a key; then the text screen
// as it was.
//
// Owns the block rendering and the sixel encoding (both pure, for tests),
// and the showing. Saves and restores the in-memory text screen
// (platform/screen.h) around the graph; reads the key through the
// caller's key function.
#pragma once

#include <string>

#include "graph/draw.h"
#include "graph/raster.h"
#include "platform/screen.h"

// The raster in 80 x `rows` text cells: each cell holds two pixels, one
// above the other (an upper half block in the top one's colour on the
// bottom one's), each the colour that most of the pixels it stands for
// have, black only where they all are.
void renderBlocks(const Raster& raster, int rows, ScreenCell* cells);

// The sixel image of the raster, at its own size, with the device's
// palette.
std::string encodeSixel(const Raster& raster, const GraphDevice& device);

// Draws `record` for `device` on the screen, waits for a key with
// `readKey` and brings the text screen back. False (nothing shown) when
// the graph draws nothing.
bool showGraph(const GraphRecord& record, const GraphDevice& device, int (*readKey)());

// The graph-on mode: the graph drawn and left on the screen (the text
// screen kept aside) until releaseGraph brings the text screen back; a
// second hold replaces the graph and keeps the first text screen.
bool holdGraph(const GraphRecord& record, const GraphDevice& device);
void releaseGraph();
bool graphHeld();
