// Data files in the WK1 record format: the record layout, the special
// values, a record reader with the checks every read makes, the load of
// the data file at application start and by the retrieve command, the
// combine, the file links, the engine's save with its scope rules and the
// writer of initial data files; compressed (LZW) and scrambled files.
//
// Owns `dataFile` (the data file held open after a successful load or
// save) and the read-only offer hook. Reads and writes cells only through
// store/cellentry.h and the cell store; files only through
// platform/files.h, and every save through platform/save.h; the settings
// through store/settings.h; the LZW coder of codec/lzw.h; link values go
// to the evaluator's value stack (formula/evaluator.h). It shows no
// message itself: the start-up, which owns the message path, shows the
// message a failed operation names.
//
// Scrambling is a feature of the file format, not security: the key is
// one byte, made from the application's password.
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
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/save.h"
#include "store/cellentry.h"
#include "store/model.h"
#include "store/settings.h"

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
  kWk1MsgNoSuchName = 245,  // a combine's range name is nowhere, with the name
  kWk1MsgBackupFailed = 387,  // the old file cannot become the "BAK" file
  kWk1MsgNotHeld = 51,      // saving over the data file while it is not held open
};

// Read modes: the application start and the retrieve command (loadDataFile),
// a combine (combineFile) and a link read (refreshFileLinks).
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
// (fewer at the end, negative on a read error). A compressed file comes
// through an input that decodes its LZW stream (Wk1FileSource).
struct Wk1Input {
  void* context;
  long (*read)(void* context, uint8_t* bytes, size_t n);
  // Asked only for the bytes the next record needs, never ahead: an LZW
  // stream must not be read past its end code.
  bool exact = false;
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

// Reading a file: the compression header skipped and the LZW stream
// decoded when the name and the setting say the file is compressed.
struct LzwReader;
struct Wk1FileSource {
  FileHandle file = kNoFile;
  LzwReader* lzw = nullptr;   // owned; null for a plain file
  bool compressed = false;
  bool readError = false;     // the file itself failed (not the stream)
  // The compressed stream's bytes, read ahead from the file (the decoder
  // takes them eight at a time).
  std::vector<uint8_t> ahead;
  size_t aheadAt = 0;
};
// Starts reading `file` from its start; false on a read error.
bool wk1SourceStart(Wk1FileSource& source, FileHandle file, bool compressed);
Wk1Input wk1SourceInput(Wk1FileSource* source);
void wk1SourceEnd(Wk1FileSource& source);

// A whole file read record by record (BOF checked, EOF not handed on),
// compressed and scrambled as the settings and the name say.
enum class Wk1Step : uint8_t { kGoOn, kStop, kDamaged };
enum class Wk1Pass : uint8_t { kDone, kInvalid, kReadError };
using Wk1RecordVisitor = std::function<Wk1Step(const Wk1Record&)>;
Wk1Pass wk1ReadFile(FileHandle file, std::string_view name, const Wk1RecordVisitor& visit);

bool wk1IsCellRecord(int type);
// The value of a cell record as the reads take it: a BLANK is empty (in a
// link read the integer 0), a LABEL a text with its prefix's alignment (in
// a link read without its prefix), a FORMULA whose text follows is not
// used. False when the body is too short for its fields.
struct Wk1CellValue {
  Wk1Cell cell{};
  bool use = false;        // a value (or a typed-over mark) to apply
  bool typedOver = false;  // record 211
  EntryValue value;
};
bool wk1RecordValue(const Wk1Record& record, bool linkRead, Wk1CellValue* out);
// Texts compared as the formula operator "=" compares them: letters in
// either case are equal.
bool wk1SameText(std::string_view a, std::string_view b);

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

// The worksheet settings of the data-file commands, in the store layout
// block: the save scope (0 user data only; positive also the values of
// formula cells; negative also plain labels) and the combine mode (0 copy,
// +1 add, -1 subtract).
int saveScope();
void setSaveScope(int scope);
int combineMode();
void setCombineMode(int mode);

// ---------------------------------------------------------------------------
// Loading, retrieving, combining

enum class DataFileStatus : uint8_t {
  kLoaded,
  kMissing,          // 384
  kCannotOpen,       // 382 with the name
  kInvalid,          // 375 with the name
  kReadError,        // 383
  kNoSuchName,       // 245 with the range name: a combine's name is nowhere
  kRefused,          // no message: the user gave up at the read-only offer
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

// The read-only offer of the start-up load and the retrieve: write access
// to the file was denied. True opens it read-only, false gives up the
// load. Null (the default) opens it read-only without asking, as an
// application whose read-only setting allows that silently has it.
using ReadOnlyOfferHook = bool (*)(std::string_view name);
extern ReadOnlyOfferHook readOnlyOffer;

// Loads the data file `path` into the worksheet (mode kLoadRetrieve: the
// start-up load and the retrieve). NAME records are ignored, a cell
// record's target is (column + 1, row + 1). Nothing changes in the
// worksheet unless the whole file reads to its EOF record; on success the
// file replaces the held data file, and the typed-over marks of the
// worksheet are those of the file.
DataFileResult loadDataFile(std::string_view path, int mode);

// Reads the cells of a file into the worksheet with the file's corner (or
// the named range's first cell) at (column, row), under the combine mode:
// copy enters every value; add and subtract use only numbers, and combine
// them with the cell's value by the formula operators. Targets outside the
// used area are skipped. Nothing changes unless the whole file reads.
// The combine mode is 0 again afterwards.
DataFileResult combineFile(std::string_view path, std::string_view rangeName, int column, int row);

// ---------------------------------------------------------------------------
// File links
//
// The link table: store column 536, rows 100..linkLastRow (layout block),
// each a label whose text is a LinkEntry; row 99 is the scratch entry of a
// link evaluated from formula text.
//
//   +--------+--------+--------+--------+--------------+-------------+------+
//   | srcCol | srcRow | tgtCol | tgtRow | range name   | file name   |  f   |
//   +--------+--------+--------+--------+--------------+-------------+------+
//    int16 each, 1-based             n bytes         f bytes      int16
//
// srcCol 0: the source is a range name not yet found; negative: delivered
// during the current read. tgtCol 0: the value goes back to the evaluator.

constexpr int kLinkScratchRow = 99;
constexpr int kLinkFirstRow = 100;
constexpr int kMaxLinkText = 99;

struct LinkEntry {
  int16_t sourceColumn = 0, sourceRow = 0;
  int16_t targetColumn = 0, targetRow = 0;
  std::string rangeName;
  std::string fileName;
};
std::string linkEntryText(const LinkEntry& entry);
bool parseLinkEntry(std::string_view text, LinkEntry* entry);
int linkLastRow();

// Reads each group of consecutive entries that name the same file once,
// stores what each entry's source holds (ERR for a missing file or a range
// name the file lacks, 0 for a cell the file lacks) as the formula result
// of its target, and requests recalculation. A file that fails the record
// checks is named in `invalidName` (message 375) when given.
void refreshFileLinks(std::string* invalidName = nullptr);
// Files the link reads have opened so far (for tests and benchmarks).
extern long linkFilesRead;

// Whether a formula text is a file link: an optional "+", "<<", a file
// name, ">>" and a reference, neither of them empty.
bool isFileLinkText(std::string_view text, std::string* fileName = nullptr,
                    std::string* reference = nullptr);
// The evaluator's hand-over: the file-link text on the top of the value
// stack is replaced by the linked value. False when the text is no link.
bool evaluateFileLinkOnStack();

// ---------------------------------------------------------------------------
// Writing data files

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
// was. With `settings`, the file is compressed and scrambled as that
// application's switches and password say for this name. Gives kFileOk or
// the file error code of the reason.
int writeDataFile(std::string_view path, const std::vector<DataCell>& cells, CellRange saved,
                  const ApplicationSettings* settings = nullptr);
// The bytes of such a file, framed for the application's settings.
std::vector<uint8_t> initialDataFileBytes(std::string_view path, const std::vector<DataCell>& cells,
                                          CellRange saved, const ApplicationSettings& settings);

// The same records as bytes, for tests and for writers that frame them.
std::vector<uint8_t> dataFileImage(const std::vector<DataCell>& cells, CellRange saved);
// Appends one record.
void wk1AppendRecord(std::vector<uint8_t>& out, uint16_t type, const uint8_t* body, size_t length);

// The records of the worksheet's range as the save writes them: BOF,
// RANGE, a NAME for each range name wholly inside, then each existing cell
// column by column under the save scope (plain labels only when it is
// negative, once per row of a run; formula cells only when it is not 0 or
// when typed over, which is first written as record 211), then EOF.
std::vector<uint8_t> worksheetImage(const CellRange& saved, int scope);
// The bytes of a file: the records scrambled with `key` after the first,
// which becomes the scrambled marker, when `scramble`; then the
// compression header and one LZW stream with its end code when
// `compress`.
std::vector<uint8_t> frameDataFile(std::vector<uint8_t> records, bool compress, bool scramble, uint8_t key);

struct DataSaveRequest {
  std::string path;
  CellRange range{};        // the saved range
  bool wholeSave = true;    // false: an extract
  bool keepBackup = false;  // the old file becomes NAME.BAK
  std::string runDataFile;  // the data file of the run ("": none), held or released
};
struct DataSaveResult {
  int message = 0;          // 0 saved; 382 (with `name`), 387, 51, or the file error message
  std::string name;
  SaveResult save;          // the save primitive's reason
};
// The "BAK" name of a file: its extension replaced (or added).
std::string backupNameFor(std::string_view path);
// Saves the range to `path` under the save scope, compressed and
// scrambled as the settings and the name say, through the atomic save:
// the old file (and an old backup) stay as they were on any failure. A
// target that is the held data file is saved over and held again
// afterwards; when the data file of the run is not held, message 51. After a whole
// save the file is the held data file. The combine mode is 0 again.
DataSaveResult saveDataFile(const DataSaveRequest& request);
