// The graph setting record, field by field.
#include "codec/graphrecord.h"

#include <algorithm>
#include <cstring>

#include "store/cellfunc.h"

namespace {

// A cursor over the 466 bytes; every field moves it on by its size, so
// the order of the calls is the order of the file.
struct Reader {
  // Next unread byte. No end is kept or checked, so the caller must supply a whole record.
  const uint8_t* p;
  uint16_t word() {
    // Low byte first whatever the host's order: bytes 00 41 give 0x4100.
    uint16_t v = uint16_t(p[0] | (p[1] << 8));
    p += 2;
    return v;
  }
  int16_t signedWord() { return static_cast<int16_t>(word()); }
  uint8_t byte() { return *p++; }
  double real() {
    uint64_t bits = 0;
    // Starts at p[7], the most significant byte, so p[0] ends up lowest; the 64 bits are then
    // copied unchanged into the double.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    p += 8;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  CellRange range() {
    CellRange r;
    r.firstColumn = signedWord();
    r.firstRow = signedWord();
    r.lastColumn = signedWord();
    r.lastRow = signedWord();
    return r;
  }
  GraphFormat format() {
    GraphFormat f;
    f.attrWord = word();
    f.styleWord = word();
    f.numberWord = word();
    return f;
  }
  std::string text(int size) {
    size_t n = 0;
    while (n < size_t(size) && p[n] != 0) ++n;
    std::string s(reinterpret_cast<const char*>(p), n);
    // Skips the whole field, not just the n bytes kept, or every later field would be read from
    // the wrong place.
    p += size;
    return s;
  }
};

struct Writer {
  uint8_t* p;
  void word(uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p += 2;
  }
  void byte(uint8_t v) { *p++ = v; }
  void real(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(bits >> (8 * i));
    p += 8;
  }
  void range(const CellRange& r) {
    word(uint16_t(r.firstColumn));
    word(uint16_t(r.firstRow));
    word(uint16_t(r.lastColumn));
    word(uint16_t(r.lastRow));
  }
  void format(const GraphFormat& f) {
    word(f.attrWord);
    word(f.styleWord);
    word(f.numberWord);
  }
  void text(const std::string& s, int size) {
    std::memset(p, 0, size_t(size));
    // The field is zeroed first, so a 5-byte title in 40 bytes is followed by 35 zeros. A text of
    // 40 bytes or more leaves no terminator, which Reader::text accepts because it also stops at
    // the field size.
    std::memcpy(p, s.data(), std::min(s.size(), size_t(size)));
    p += size;
  }
};

}  // namespace

GraphRecord unpackGraphRecord(const uint8_t* bytes) {
  Reader in{bytes};
  GraphRecord r;
  r.xRange = in.range();
  for (auto& d : r.data) d = in.range();
  for (auto& d : r.dataLabels) d = in.range();
  r.type = in.signedWord();
  // Option word 3 comes before words 1 and 2 in the record, so these three reads can't be sorted
  // by number.
  r.options3 = in.word();
  r.options1 = in.byte();
  r.options2 = in.byte();
  for (auto& s : r.styles) s = in.signedWord();
  for (auto& s : r.placements) s = in.signedWord();
  r.manualBits = in.word();
  r.xLower = in.real();
  r.xUpper = in.real();
  r.valueLower = in.real();
  r.valueUpper = in.real();
  r.skipFactor = in.signedWord();
  r.xFormat = in.format();
  r.valueFormat = in.format();
  r.xCaption = in.signedWord();
  r.firstTitle = in.text(kGraphTitleBytes);
  r.secondTitle = in.text(kGraphTitleBytes);
  r.xTitle = in.text(kGraphTitleBytes);
  r.valueTitle = in.text(kGraphTitleBytes);
  for (auto& l : r.legends) l = in.text(kGraphLegendBytes);
  r.valueCaption = in.signedWord();
  return r;
}

// Must mirror unpackGraphRecord call for call: a field added, dropped or moved in one and not the
// other shifts everything after it. `out` needs room for kGraphRecordSize bytes, as Writer checks
// no end.
void packGraphRecord(const GraphRecord& r, uint8_t* out) {
  Writer w{out};
  w.range(r.xRange);
  for (const auto& d : r.data) w.range(d);
  for (const auto& d : r.dataLabels) w.range(d);
  w.word(uint16_t(r.type));
  w.word(r.options3);
  w.byte(r.options1);
  w.byte(r.options2);
  for (auto s : r.styles) w.word(uint16_t(s));
  for (auto s : r.placements) w.word(uint16_t(s));
  w.word(r.manualBits);
  w.real(r.xLower);
  w.real(r.xUpper);
  w.real(r.valueLower);
  w.real(r.valueUpper);
  w.word(uint16_t(r.skipFactor));
  w.format(r.xFormat);
  w.format(r.valueFormat);
  w.word(uint16_t(r.xCaption));
  w.text(r.firstTitle, kGraphTitleBytes);
  w.text(r.secondTitle, kGraphTitleBytes);
  w.text(r.xTitle, kGraphTitleBytes);
  w.text(r.valueTitle, kGraphTitleBytes);
  for (const auto& l : r.legends) w.text(l, kGraphLegendBytes);
  w.word(uint16_t(r.valueCaption));
}

std::string packedGraphRecord(const GraphRecord& record) {
  // Sized in full beforehand, because packGraphRecord writes through a raw pointer and can't grow
  // the string.
  std::string bytes(size_t(kGraphRecordSize), '\0');
  packGraphRecord(record, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

void resetGraphRecord(GraphRecord* r) {
  r->type = kGraphLine;
  r->xRange = CellRange{};
  r->data.fill(CellRange{});
  r->dataLabels.fill(CellRange{});
  for (auto& l : r->legends) l.clear();
  r->firstTitle.clear();
  r->secondTitle.clear();
  r->xTitle.clear();
  r->valueTitle.clear();
  // Assigns the whole word, so the grid, colour and right-scale bits are cleared too, while
  // `options1` and `options2` keep their values.
  r->options3 = kOptScaleLeft;
  r->valueFormat = GraphFormat{0, 0x4100, 0};
  r->xFormat = GraphFormat{0, 0x4100, 0};
  r->manualBits = 0;
  r->xLower = r->xUpper = r->valueLower = r->valueUpper = 0.0;
  r->skipFactor = 1;
}

bool seriesIsArea(const GraphRecord& record, int s) {
  if (s == 0) return (record.options1 & kOptAreaA) != 0;
  // Series 1 tests 0x08 << 0 = 0x08 and series 5 tests 0x08 << 4 = 0x80, so `s` must stay within
  // 0..5.
  return (record.options2 & (0x08 << (s - 1))) != 0;
}

// Series A's area bit is in option word 1, those of B..F in bits 3..7 of
// option word 2.
void setSeriesArea(GraphRecord& r, int s, bool on) {
  // Only the one area bit changes. Turning off series 2 uses mask 0x10, so an `options2` of 0x13
  // becomes 0x03 and the low margin and zero-line bits survive.
  if (s == 0) r.options1 = uint8_t(on ? r.options1 | kOptAreaA : r.options1 & ~kOptAreaA);
  else r.options2 = uint8_t(on ? r.options2 | (0x08 << (s - 1)) : r.options2 & ~(0x08 << (s - 1)));
}

// Gives a separate copy decoded from the block; changes to it reach the store only through
// setCurrentGraph.
GraphRecord currentGraph() { return unpackGraphRecord(store.layoutBlock + kLayoutCurrentGraph); }

// Overwrites all kGraphRecordSize bytes at this place in the block, so a caller changing one field
// should start from currentGraph.
void setCurrentGraph(const GraphRecord& record) { packGraphRecord(record, store.layoutBlock + kLayoutCurrentGraph); }

bool namedGraph(std::string_view name, GraphRecord* record) {
  int row = findGraphName(name);
  std::string bytes;
  // The tests run left to right: the entry is fetched only for a positive row, and its size is
  // checked before unpacking, which has no bounds of its own. On failure `*record` is untouched;
  // bytes beyond the record's size are ignored.
  if (row <= 0 || !graphNameEntry(row, nullptr, &bytes) || bytes.size() < size_t(kGraphRecordSize)) return false;
  *record = unpackGraphRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
  return true;
}
