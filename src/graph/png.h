// PNG pictures of a graph's raster, through libpng: 8-bit indexed colour
// with the device's palette, no time stamp, so that the same raster gives
// the same bytes.
#pragma once

#include <string>

#include "graph/draw.h"
#include "graph/raster.h"

// The PNG bytes of the raster; false when libpng fails.
bool encodePng(const Raster& raster, const GraphDevice& device, std::string* out);
