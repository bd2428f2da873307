// The graph setting record: what one graph shows and how (its ranges,
// type, options, scales, formats, titles and legends), 466 bytes in the
// same layout in memory, in the application file's layout block and behind
// every name of the graph name table (store column 797).
//
// Owns the record's fields in file order, their reading and writing field
// by field (`unpackGraphRecord`, `packGraphRecord`), the reset, and the
// current record's place in the store layout block. Touches the store only
// to read and write that block and to read the graph name table.
//
//   offset  field                      offset  field
//     0     X range (4 words)            168   skip factor
//     8     data ranges A..F             170   X-axis format (3 words)
//    56     data-label ranges A..F       176   value-axis format (3 words)
//   104     graph type 1..7              182   X caption switch
//   106     option word 3                184   first title (40)
//   108     option word 1 (byte)         224   second title (40)
//   109     option word 2 (byte)         264   X-axis title (40)
//   110     series styles A..F           304   value-axis title (40)
//   122     data-label placements A..F   344   legends A..F (6 x 20)
//   134     manual scale bits            464   value caption switch
//   136     X lower, X upper, value lower, value upper (doubles)
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/model.h"

constexpr int kGraphRecordSize = 466;
constexpr int kGraphSeries = 6;       // A..F
constexpr int kGraphTitleBytes = 40;
constexpr int kGraphLegendBytes = 20;

enum GraphType : int16_t {
  kGraphLine = 1,
  kGraphBar = 2,
  kGraphXY = 3,
  kGraphStacked = 4,
  kGraphPie = 5,
  kGraphHighLow = 6,
  kGraphMixed = 7,
};

// Option word 3 (a word).
constexpr uint16_t kOptGridAcross = 0x01;     // lines at every value tick
constexpr uint16_t kOptGridCategory = 0x02;   // lines at every category tick
constexpr uint16_t kOptColour = 0x04;
constexpr uint16_t kOptScaleLeft = 0x08;      // bottom when horizontal
constexpr uint16_t kOptScaleRight = 0x10;     // top when horizontal
// Option word 1 (a byte).
constexpr uint8_t kOptHorizontal = 0x01;
constexpr uint8_t kOptStackSeries = 0x02;
constexpr uint8_t kOpt3D = 0x04;
constexpr uint8_t kOptAreaA = 0x08;
constexpr uint8_t kOptNoLeftEdge = 0x10;
constexpr uint8_t kOptNoRightEdge = 0x20;
constexpr uint8_t kOptNoTopEdge = 0x40;
constexpr uint8_t kOptNoBottomEdge = 0x80;
// Option word 2 (a byte); bits 3..7 give series B..F as areas.
constexpr uint8_t kOptNoMargin = 0x01;
constexpr uint8_t kOptNoVerticalZero = 0x02;
constexpr uint8_t kOptNoHorizontalZero = 0x04;
// Manual scale bits.
constexpr uint16_t kManualX = 0x01;
constexpr uint16_t kManualValue = 0x02;

// Series styles and data-label placements.
constexpr int16_t kStyleLines = 1, kStyleSymbols = 2;
constexpr int16_t kPlaceCentre = 0, kPlaceRight = 1, kPlaceBelow = 2, kPlaceLeft = 3, kPlaceAbove = 4,
                  kPlaceNone = 5;

struct GraphFormat {
  uint16_t attrWord = 0, styleWord = 0, numberWord = 0;
  bool operator==(const GraphFormat&) const = default;
};

// Records compare field by field (the model's range has no comparison).
inline bool operator==(const CellRange& a, const CellRange& b) {
  return a.firstColumn == b.firstColumn && a.firstRow == b.firstRow && a.lastColumn == b.lastColumn &&
         a.lastRow == b.lastRow;
}

// The fields in the order of the file. Texts are kept as their bytes up to
// the terminating zero (a text that fills its field has none).
struct GraphRecord {
  CellRange xRange{};
  std::array<CellRange, kGraphSeries> data{};
  std::array<CellRange, kGraphSeries> dataLabels{};
  int16_t type = kGraphLine;
  uint16_t options3 = kOptScaleLeft;
  uint8_t options1 = 0;
  uint8_t options2 = 0;
  std::array<int16_t, kGraphSeries> styles{};
  std::array<int16_t, kGraphSeries> placements{};
  uint16_t manualBits = 0;
  double xLower = 0, xUpper = 0;
  double valueLower = 0, valueUpper = 0;
  int16_t skipFactor = 1;
  GraphFormat xFormat{0, 0x4100, 0};
  GraphFormat valueFormat{0, 0x4100, 0};
  int16_t xCaption = 0;
  std::string firstTitle, secondTitle, xTitle, valueTitle;
  std::array<std::string, kGraphSeries> legends{};
  int16_t valueCaption = 0;

  bool operator==(const GraphRecord&) const = default;
};

// A range is set when its first column is not 0.
inline bool rangeSet(const CellRange& r) { return r.firstColumn != 0; }

// Reads a record from 466 bytes; writes one into 466 bytes. Texts longer
// than their field are cut on writing; the bytes after a text's zero are
// written as zeros.
GraphRecord unpackGraphRecord(const uint8_t* bytes);
void packGraphRecord(const GraphRecord& record, uint8_t* out);
std::string packedGraphRecord(const GraphRecord& record);

// The reset command: type 1, every range, title and legend empty, option
// word 3 = 8, both formats (0, 0x4100, 0), manual bits clear, limits 0,
// skip factor 1; option words 1 and 2, the styles, the placements and the
// caption switches stay.
void resetGraphRecord(GraphRecord* record);

// Whether series `s` (0..5) is drawn as an area.
bool seriesIsArea(const GraphRecord& record, int s);
void setSeriesArea(GraphRecord& record, int s, bool on);

// The current record lives in the store layout block, in bytes that the
// block's other owners leave alone, so that it is loaded and saved with
// the application.
constexpr int kLayoutCurrentGraph = 4776;
GraphRecord currentGraph();
void setCurrentGraph(const GraphRecord& record);

// The record of named graph `name` (case does not matter); false when the
// name is not in the table or its entry cannot be read.
bool namedGraph(std::string_view name, GraphRecord* record);
