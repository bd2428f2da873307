// Data files in the WK1 record format: the record layout, the special
// values, a record reader with the checks every read makes, the load of
// the data file at application start (and by the retrieve command), and
// the writer of initial data files.
//
// Owns `dataFile` (the data file held open after a successful load) and
// nothing else. Reads and writes cells only through store/cellentry.h and
// the cell store; files only through platform/files.h; the settings
// through store/settings.h. It shows no message itself: the start-up,
// which owns the message path, shows the message a failed load names.
//
// A data file is a sequence of records, little endian:
//
//   +--------+--------+------------------------+
//   | type   | length | body (length bytes)    |   type 0..255, length 0..2148
//   +--------+--------+------------------------+
//
// A cell record's body starts with the same five bytes:
//
//   +--------+-----------------+-----------------+----------------
//   | format | column (uint16) | row (uint16)    | value ...
//   +--------+-----------------+-----------------+----------------
//
// Columns and rows count from 0 at the first corner of the file's RANGE
// record. The format byte is written as 0x7F and ignored when read.
//
// In a NUMBER or FORMULA value only the last two of the eight bytes
// decide whether it is a special value:
//
//   7th 8th    NUMBER   FORMULA
//   F0  FF     NA       NA
//   F0  7F     ERR      ERR when bytes 1..6 are 0, else the text follows
//                       in a STRING record and this one is skipped
//   other      the IEEE double
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "store/cellentry.h"
#include "store/model.h"

// ---------------------------------------------------------------------------
// Record types and sizes

enum Wk1RecordType : uint16_t {
  kWk1Bof = 0,             // 2: version, written as 0x0404
  kWk1Eof = 1,             // 0
  kWk1Range = 6,           // 8: first column, first row, last column, last row (each - 1)
  kWk1Name = 11,           // 24: name (16 bytes, zero-padded) and its range (each - 1)
  kWk1Blank = 12,          // 5: cell
  kWk1Integer = 13,        // 7: cell, int16
  kWk1Number = 14,         // 13: cell, IEEE double
  kWk1Label = 15,          // cell, prefix character and text, 0
  kWk1Formula = 16,        // cell, 8-byte value, formula bytes (only the value is read)
  kWk1String = 51,         // cell, text, 0: the text value of the formula before it
  kWk1NamedRange = 71,     // read like NAME
  kWk1ScrambledBof = 204,  // 115: stands for the BOF of a scrambled file
  kWk1TypedOver = 211,     // 5: cell; a value was entered over its formula
};

constexpr uint16_t kWk1Version = 0x0404;
constexpr int kWk1MaxRecordType = 255;
constexpr int kWk1MaxBodyLength = 2148;
constexpr int kWk1RecordHeaderBytes = 4;
constexpr int kWk1BofLength = 2;
constexpr int kWk1ScrambledBofLength = 115;
constexpr uint16_t kWk1ScrambledBofBody = 619;   // the marker's first body word
constexpr uint8_t kWk1FormatByte = 0x7F;

constexpr int kWk1CellBytes = 5;                 // format, column, row
constexpr int kWk1RangeLength = 8;
constexpr int kWk1NameLength = 24;
constexpr int kWk1NameChars = 16;
constexpr int kWk1BlankLength = kWk1CellBytes;
constexpr int kWk1IntegerLength = kWk1CellBytes + 2;
constexpr int kWk1NumberLength = kWk1CellBytes + 8;
constexpr int kWk1FormulaMinLength = kWk1CellBytes + 8;
constexpr int kWk1TypedOverLength = kWk1CellBytes;
// A LABEL body: cell, prefix, text, terminating 0.
constexpr int kWk1MaxLabelText = kWk1MaxBodyLength - kWk1CellBytes - 2;

// Special values as the eight bytes of a NUMBER: ERR is +infinity, NA
// -infinity.
constexpr uint8_t kWk1ErrBytes[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
constexpr uint8_t kWk1NaBytes[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0xFF};

// Files with these extensions are never compressed, whatever the setting.
constexpr std::string_view kWk1PlainExtensions[] = {"WKS", "WK1", "WRK", "WR1"};
// The four bytes before the LZW stream of a compressed file.
constexpr uint8_t kWk1CompressedHeader[4] = {0x73, 0x73, 0x49, 0x50};

// Messages a data-file operation names (the start-up shows them).
enum Wk1Message : int {
  kWk1MsgNotValid = 375,    // "Not a valid input file", with the name
  kWk1MsgCantOpen = 382,    // with the name
  kWk1MsgReadError = 383,   // the file error message
  kWk1MsgMissing = 384,     // the file to load does not exist
};

// Load modes: the application start and the retrieve command; combine and
// link reads come with their commands.
enum DataFileMode : int {
  kLoadRetrieve = 1028,
  kLoadCombine = 1030,
  kLoadLink = 2003,
};

// ---------------------------------------------------------------------------
// Record layout

struct Wk1Record {
  uint16_t type = 0;
  uint16_t length = 0;
  uint8_t body[kWk1MaxBodyLength];
};

// The five bytes every cell record starts with.
struct Wk1Cell {
  uint8_t format;
  uint16_t column;   // from 0 at the file's corner
  uint16_t row;
};

// RANGE, and the range of a NAME: corners as written (each - 1).
struct Wk1Range {
  int16_t firstColumn, firstRow, lastColumn, lastRow;
};

struct Wk1Name {
  std::string name;   // up to the first zero of the 16 bytes
  Wk1Range range;
};

enum class Wk1Value : uint8_t { kReal, kErr, kNa, kTextFollows };

// False when the body is too short for the fields.
bool wk1CellOf(const Wk1Record& record, Wk1Cell* cell);
bool wk1RangeOf(const Wk1Record& record, Wk1Range* range);
bool wk1NameOf(const Wk1Record& record, Wk1Name* name);
// The eight value bytes of a NUMBER (formula false) or FORMULA record;
// `real` is set for kReal.
Wk1Value wk1ClassifyValue(const uint8_t bytes[8], bool formula, double* real);
// The text of a LABEL or STRING body after the cell bytes: up to the
// first 0 or the end of the body.
std::string_view wk1TextOf(const Wk1Record& record);

// ---------------------------------------------------------------------------
// Reading records

// Where the reader gets its bytes: `read` gives the number of bytes read
// (fewer at the end, negative on a read error). A compressed file would
// come through an input that decodes its LZW stream.
struct Wk1Input {
  void* context;
  long (*read)(void* context, uint8_t* bytes, size_t n);
};
// An input over an open file; `file` must outlive the reader.
Wk1Input wk1FileInput(FileHandle* file);
// An input over memory; `source` must outlive the reader.
struct Wk1MemorySource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
};
Wk1Input wk1MemoryInput(Wk1MemorySource* source);

enum class Wk1Read : uint8_t {
  kRecord,      // a record that passed the checks
  kInvalid,     // a header out of range, or a first record that is no BOF: 375
  kTruncated,   // the bytes ended before the EOF record: 375
  kReadError,   // the input failed: 383
};

constexpr int kWk1ReadBufferBytes = 4096;

struct Wk1Reader {
  Wk1Input input{};
  // The scramble setting with its key: a first record that is the
  // scrambled marker then stands for the BOF, and every later record is
  // XOR-ed with the key. Without it the marker is no BOF.
  bool unscramble = false;
  uint8_t key = 0;
  bool scrambled = false;   // the file turned out to be scrambled
  long records = 0;         // records read so far
  bool failed = false;      // a check or the input failed: every later call repeats it
  Wk1Read failure = Wk1Read::kRecord;
  uint8_t buffer[kWk1ReadBufferBytes];
  size_t fill = 0, position = 0;
  bool inputEnded = false;
};

void wk1ReaderStart(Wk1Reader& reader, Wk1Input input, bool unscramble = false, uint8_t key = 0);
// The next record: type 0..255 and length 0..2148, the first a BOF of
// length 2 (or the scrambled marker when unscrambling). After anything
// but kRecord the reader stays failed.
Wk1Read wk1ReadRecord(Wk1Reader& reader, Wk1Record* record);

// The scrambling key of a password: the sum modulo 256 of all its
// character codes but the last. False for an empty password (no key).
bool wk1ScrambleKey(std::string_view password, uint8_t* key);
// Whether a file of this name is compressed under the compression setting.
bool wk1IsCompressedName(std::string_view path, bool compressionOn);

// ---------------------------------------------------------------------------
// The data file held open

// After a successful load the file stays open (read/write, deny-write; or
// read-only when write access was denied) so that no other program can
// change it while the application runs.
struct DataFileState {
  FileHandle handle = kNoFile;
  bool readOnly = false;
  std::string path;         // the name as found on disk
};
extern DataFileState dataFile;

// Closes the held file (nothing when none).
void closeDataFile();

// ---------------------------------------------------------------------------
// Loading

enum class DataFileStatus : uint8_t {
  kLoaded,
  kMissing,          // 384
  kCannotOpen,       // 382 with the name
  kInvalid,          // 375 with the name
  kReadError,        // 383
  kUnsupportedForm,  // 375 with the name: a compressed file (not read yet)
  kUnsupportedMode,  // no message: a mode this build does not read
};

struct DataFileResult {
  DataFileStatus status = DataFileStatus::kLoaded;
  int message = 0;          // 0 on success
  std::string name;         // shown with the message when not empty; on success the file's name
  bool readOnly = false;    // opened read-only because write access was denied
  long cellsStored = 0;     // values and typed-over marks applied
  long cellsSkipped = 0;    // targets outside the sheet, or creation forbidden
};
inline bool loaded(const DataFileResult& r) { return r.status == DataFileStatus::kLoaded; }

// Loads the data file `path` into the worksheet. Mode kLoadRetrieve only:
// NAME records are ignored, a cell record's target is (column + 1,
// row + 1). Nothing changes in the worksheet unless the whole file reads
// to its EOF record; on success the file replaces the held data file.
DataFileResult loadDataFile(std::string_view path, int mode);

// ---------------------------------------------------------------------------
// Writing initial data files

struct DataCell {
  int16_t column;                // worksheet address
  int16_t row;
  EntryValue value;              // a text's alignment gives its LABEL prefix
  bool formulaDetached = false;  // written as a typed-over mark before the value
};

// Writes BOF, RANGE with `saved`, the cells inside `saved` column by
// column and within a column row by row, then EOF. Empty becomes BLANK,
// ERR and NA a NUMBER with the special values, a text a LABEL with its
// prefix, a number below 32768 in absolute value without a fraction an
// INTEGER, any other number a NUMBER (a text longer than a record can
// hold is cut to kWk1MaxLabelText). The file is saved whole or not at
// all (platform/save.h), so a failed write leaves an existing file as it
// was. Gives kFileOk or the file error code of the reason.
int writeDataFile(std::string_view path, const std::vector<DataCell>& cells, CellRange saved);

// The same records as bytes, for tests and for writers that frame them.
std::vector<uint8_t> dataFileImage(const std::vector<DataCell>& cells, CellRange saved);
// Appends one record.
void wk1AppendRecord(std::vector<uint8_t>& out, uint16_t type, const uint8_t* body, size_t length);
