// Writing data files: the initial data file that the application builder
// puts beside an application.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/wk1.h"
#include "platform/save.h"

namespace {

void putWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
}

void putRecordHeader(std::vector<uint8_t>& out, uint16_t type, size_t length) {
  putWord(out, type);
  putWord(out, uint16_t(length));
}

struct CellWriter {
  std::vector<uint8_t>& out;
  uint16_t column;   // from 0 at the saved range's corner
  uint16_t row;

  void start(uint16_t type, size_t valueBytes) {
    putRecordHeader(out, type, kWk1CellBytes + valueBytes);
    out.push_back(kWk1FormatByte);
    putWord(out, column);
    putWord(out, row);
  }
  void number(const uint8_t bytes[8]) {
    start(kWk1Number, 8);
    out.insert(out.end(), bytes, bytes + 8);
  }
  void real(double value) {
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    number(bytes);
  }
  void integer(int16_t value) {
    start(kWk1Integer, 2);
    putWord(out, uint16_t(value));
  }
  void label(char prefix, std::string_view text) {
    if (text.size() > size_t(kWk1MaxLabelText)) text = text.substr(0, size_t(kWk1MaxLabelText));
    start(kWk1Label, text.size() + 2);
    out.push_back(uint8_t(prefix));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
};

// A number whose absolute value is below 32768 and which has no fraction
// is an INTEGER (so -32768 is a NUMBER); any other is a NUMBER.
void writeNumber(CellWriter& w, double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 32768)
    w.integer(int16_t(value));
  else
    w.real(value);
}

void writeCell(CellWriter& w, const DataCell& cell) {
  if (cell.formulaDetached) w.start(kWk1TypedOver, 0);
  const EntryValue& v = cell.value;
  switch (v.kind) {
    case EntryKind::kEmpty:
      w.start(kWk1Blank, 0);
      break;
    case EntryKind::kErr:
      w.number(kWk1ErrBytes);
      break;
    case EntryKind::kNa:
      w.number(kWk1NaBytes);
      break;
    case EntryKind::kText:
      w.label(prefixForAlignment(v.alignment), v.text);
      break;
    case EntryKind::kReal:
      writeNumber(w, v.real);
      break;
    case EntryKind::kLong:
      writeNumber(w, double(v.integer));
      break;
  }
}

bool sheetCell(int column, int row) {
  return column >= 1 && column <= kLastSheetColumn && row >= 1 && row <= kLastSheetRow;
}

}  // namespace

void wk1AppendRecord(std::vector<uint8_t>& out, uint16_t type, const uint8_t* body, size_t length) {
  putRecordHeader(out, type, length);
  if (length > 0) out.insert(out.end(), body, body + length);
}

std::vector<uint8_t> dataFileImage(const std::vector<DataCell>& cells, CellRange saved) {
  int c1 = std::min(saved.firstColumn, saved.lastColumn);
  int c2 = std::max(saved.firstColumn, saved.lastColumn);
  int r1 = std::min(saved.firstRow, saved.lastRow);
  int r2 = std::max(saved.firstRow, saved.lastRow);

  std::vector<uint8_t> out;
  putRecordHeader(out, kWk1Bof, kWk1BofLength);
  putWord(out, kWk1Version);
  putRecordHeader(out, kWk1Range, kWk1RangeLength);
  for (int v : {c1, r1, c2, r2}) putWord(out, uint16_t(v - 1));

  std::vector<const DataCell*> inside;
  inside.reserve(cells.size());
  for (const DataCell& cell : cells)
    if (cell.column >= c1 && cell.column <= c2 && cell.row >= r1 && cell.row <= r2)
      inside.push_back(&cell);
  std::stable_sort(inside.begin(), inside.end(), [](const DataCell* a, const DataCell* b) {
    return a->column != b->column ? a->column < b->column : a->row < b->row;
  });
  for (const DataCell* cell : inside) {
    CellWriter w{out, uint16_t(cell->column - c1), uint16_t(cell->row - r1)};
    writeCell(w, *cell);
  }

  putRecordHeader(out, kWk1Eof, 0);
  return out;
}

int writeDataFile(std::string_view path, const std::vector<DataCell>& cells, CellRange saved) {
  if (path.empty() || !sheetCell(saved.firstColumn, saved.firstRow) ||
      !sheetCell(saved.lastColumn, saved.lastRow))
    return kInvalidName;
  std::vector<uint8_t> image = dataFileImage(cells, saved);
  return saveErrorCode(saveFileWhole(path, image.data(), image.size()).error);
}
