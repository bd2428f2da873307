// Graph pictures in files: the PIC picture file (big-endian words, the
// records of the drawing in the 639 x 349 frame scaled to 3200 x 2311),
// PNG pictures of the raster, and writing either without leaving a
// half-written file behind.
//
// Owns the picture file's encoding. Writes files only through the
// platform's file calls: into a new file beside the target, renamed over
// it once everything is written.
#pragma once

#include <string>
#include <string_view>

#include "graph/draw.h"

// The PIC bytes of a picture drawn for pictureGraphDevice.
std::string encodePicFile(const GraphPicture& picture);

// A picture-file point: X = 5x, Y = 2311 - trunc(y x 2311/350); a point
// beyond 3200 or 2311 (or before 0) is written as (0, 0).
void picPoint(Point p, int* X, int* Y);

enum class GraphFileResult : uint8_t { kWritten, kNoGraph, kWriteFailed };

// The current graph drawn into a picture file (extension PIC) or, for
// PNG, its raster for `device`.
GraphFileResult saveGraphPicture(std::string_view path, int* error);
GraphFileResult saveGraphPng(std::string_view path, const GraphDevice& device, int* error);
