// PNG encoding through libpng, into memory.
#include "graph/png.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace {

// Turns a raster into an in-memory PNG by giving libpng a write callback that appends each piece
// of output to the caller's string. encodePng sets up the callback, header and palette before it
// passes the rows. A libpng error jumps back to one cleanup branch, which empties the string so
// that no partial picture is returned.
void appendData(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

}  // namespace

bool encodePng(const Raster& raster, const GraphDevice& device, std::string* out) {
  out->clear();
  if (raster.width <= 0 || raster.height <= 0) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Built before setjmp, so that an error jump skips no vector that still needs its destructor.
  std::vector<png_bytep> rows(size_t(raster.height));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out->clear();
    return false;
  }
  png_set_write_fn(png, out, appendData, noFlush);
  png_set_IHDR(png, info, png_uint_32(raster.width), png_uint_32(raster.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    uint32_t rgb = deviceRgb(device, uint8_t(i));
    // Each cast keeps the low byte of the shifted value: 0xAA5500 gives red 0xAA, green 0x55, blue
    // 0.
    palette[i] = png_color{png_byte(rgb >> 16), png_byte(rgb >> 8), png_byte(rgb)};
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < raster.height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(raster.pixels.data() + size_t(y) * size_t(raster.width));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
