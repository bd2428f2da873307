// The application file's sections, read and written one section at a
// time: one decoder and one encoder for each, shared by every caller.
//
// Owns nothing global. Uses codec/appio.h (the byte fields, the source and
// the streams), codec/appformat.h (the records), codec/menurecord.h, the
// settings record of store/settings.h and the slot arithmetic of
// store/cellfunc.h. Every problem comes back as a SectionResult: this
// module shows no message and never ends the process.
//
// Readers: the engine's loader (startup/appfile.cpp) reads from the open
// file and puts what comes out into the store, the menu resource and the
// other records of the engine; the dump (compiler/appread.cpp) reads from
// the file's bytes in memory into the description the builder takes.
// Writers: the builder (compiler/builder.cpp) encodes a description, the
// engine's save (startup/appsave.cpp) the running store; both encode the
// same payloads with the functions here.
//
// Where the two callers differ, the difference is theirs and real:
//  - The loader reads the skeleton in batches straight into store pages
//    (a large store never sits in memory twice); the dump keeps every
//    record. Hence the skeleton is read record by record
//    (readSkeletonRecords), not as one vector.
//  - The loader keeps the layout texts within the lengths its fields hold;
//    the dump keeps them whole, so that what it prints rebuilds the same
//    bytes (LayoutTextLength).
//  - The loader leaves the on-file messages on file and reads one when it
//    is shown; the dump reads them all (menuMessagePosition).
//  - The loader gives the add-in records to the engine's table, which
//    reads a name up to a "(" too; the dump unpacks each record whole
//    (unpackAddInRecord), so that the rebuilt file keeps its bytes.
//  - The save copies the menu and message section of the old file as it
//    is; only the builder encodes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codec/appformat.h"
#include "codec/appio.h"
#include "codec/formularecords.h"
#include "codec/menurecord.h"
#include "store/model.h"
#include "store/settings.h"

// ---- results ---------------------------------------------------------------

enum class SectionStatus : uint8_t {
  kOk,
  kNotApplication,   // no trailer or header with the magic: another kind of file
  kDamaged,          // the data are not what the offsets and counts promise
  kReadError,        // the file failed (a read or a seek)
};

// `reason` names the section for a reader that shows it ("the formula
// list is damaged"); it is a constant string.
struct SectionResult {
  SectionStatus status = SectionStatus::kOk;
  const char* reason = "";
  explicit operator bool() const { return status == SectionStatus::kOk; }
};

// ---- the trailer, the directory and the companion ---------------------------

// The last 8 bytes: the part's length and the magic. `base` is B; a base
// before the file's start is damage.
SectionResult readTrailer(const SectionSource& source, long long* base);
// The 28 bytes at B, which must lie before the trailer.
SectionResult readDirectory(const SectionSource& source, long long base, AppDirectory* directory);
// The companion's name at a file position: int16 length below 144, bytes.
SectionResult readCompanionName(const SectionSource& source, long long at, std::string* name);
// A companion file's header (its first three words, S = 0) and magic.
SectionResult readCompanionHeader(const SectionSource& source, AppDirectory* directory);
void packCompanionHeader(const AppDirectory& directory, uint8_t out[kCompanionHeaderBytes]);
// The trailer of a part from `base` to `end` (the trailer's position).
void packTrailer(long long base, long long end, uint32_t magic, uint8_t out[kTrailerBytes]);

// ---- the add-in list ----------------------------------------------------------

// The raw records (kAddInRecordBytes each) of the list at the directory's
// add-in offset; none when the formula list follows it within
// kAddInListMinimum bytes. `base` is B.
SectionResult readAddInList(const SectionSource& source, const AppDirectory& directory, long long base,
                            std::vector<uint8_t>* records);
void appendAddInList(std::vector<uint8_t>& out, const std::vector<AddInRecord>& records);

// ---- the streams ----------------------------------------------------------------

// Streams carry the end code unless `endCode` is off (the older form that
// ends with the last string code, kept for the reader's tests).
void appendSectionStream(std::vector<uint8_t>& out, const std::vector<uint8_t>& payload, bool endCode = true);

// The formula list, in file order (= recalculation order).
// `storedBytes`: the stream's size in the file if known (0 when not), to
// size the buffers before reading.
SectionResult readFormulaList(StreamIn* in, const SectionSource& source, long long at, FormulaRecords* records,
                              long long storedBytes = 0);
SectionResult readFormulaList(StreamIn* in, const SectionSource& source, long long at,
                              std::vector<FormulaRecord>* records);
void appendFormulaRecord(std::vector<uint8_t>& payload, const FormulaUnit& unit);
void appendFormulaRecord(std::vector<uint8_t>& payload, const FormulaRecord& record);
void appendFormulaListEnd(std::vector<uint8_t>& payload);

// The title screen; `end` is the position after its stream.
SectionResult readTitleScreen(StreamIn* in, const SectionSource& source, long long at, TitleScreen* title,
                              long long* end);
void appendTitleScreen(std::vector<uint8_t>& payload, const TitleScreen& title);

// The worksheet structure's first stream: the store layout block and the
// seven layout texts. `end` is the position of the skeleton's stream.
enum class LayoutTextLength : uint8_t { kWithinLimits, kWhole };
SectionResult readLayoutStream(StreamIn* in, const SectionSource& source, long long at, LayoutTextLength length,
                               std::vector<uint8_t>* block, LayoutTexts* texts, long long* end);
void appendLayoutStream(std::vector<uint8_t>& payload, const std::vector<uint8_t>& block, const LayoutTexts& texts);

// The second stream: a header and a row for every slot, in slot order.
// Start it, read the records in as many calls as suit the caller, then
// finish it (finishSectionStream).
struct SkeletonRecord {
  CellHeader header = 0;
  int16_t row = 0;
};
void startSkeleton(StreamIn* in, const SectionSource& source, long long at);
SectionResult readSkeletonRecords(StreamIn* in, SkeletonRecord* records, size_t n);
void appendSkeletonRecord(std::vector<uint8_t>& payload, CellHeader header, int16_t row);

// The third stream: the texts of plain labels, each naming its slot,
// ended by the record (-1, -1). Whether a run's row count follows the
// slot depends on the record there, so an entry is read in two steps.
struct LabelTextSlot {
  int16_t page = 0;
  int16_t offset = 0;
  bool end = false;         // the end record came
};
void startLabelTexts(StreamIn* in, const SectionSource& source, long long at);
SectionResult readLabelTextSlot(StreamIn* in, LabelTextSlot* slot);
// A run's row count (1 or more) when `run`, then the text.
SectionResult readLabelTextBody(StreamIn* in, bool run, int16_t* rows, std::string* text);
void appendLabelText(std::vector<uint8_t>& payload, int32_t slot, bool run, int rows, const std::string& text);
void appendLabelTextsEnd(std::vector<uint8_t>& payload);
// Store columns whose label texts are not saved: the help tables (their
// records are not saved either), the formula code records and the table
// kept only for the run.
bool labelTextSaved(int storeColumn);

// The end of a stream read piece by piece; `end` (may be null) is the
// position after it. `reason` names the section for the result.
SectionResult finishSectionStream(StreamIn* in, const char* reason, long long* end = nullptr);

// ---- the settings block -----------------------------------------------------------

// The block at `at`: its length word (kSettingsMinBytes..kSettingsMaxBytes)
// and the bytes behind it, inside the source.
SectionResult readSettingsBlock(const SectionSource& source, long long at, ApplicationSettings* settings,
                                int* lengthInFile);

// ---- the menu and message section --------------------------------------------------

struct MenuSectionHeader {
  int16_t lastItem = 0;        // records 0..lastItem
  int16_t poolSize = 0;
  int16_t residentCount = 0;
  int16_t onFileCount = 0;
};
// The 8-byte header at `at`: no count below zero.
SectionResult readMenuSectionHeader(const SectionSource& source, long long at, MenuSectionHeader* header);
void appendMenuSectionHeader(std::vector<uint8_t>& out, const MenuSectionHeader& header);

struct MenuSection {
  MenuSectionHeader header;
  std::vector<uint8_t> menuBytes;           // the records (24 bytes each), then the pool
  std::vector<MessageIndexEntry> index;     // resident and on-file entries
  std::vector<uint8_t> residentTexts;       // 80 bytes each
  long long start = 0;                      // position of the header
  long long residentPosition = 0;           // position of the resident texts
  long long onFilePosition = 0;             // position of the on-file texts
  long long end = 0;                        // position after them
};
// The records and pool (one stream), the message index and the resident
// texts of the section whose header was read at `at`.
SectionResult readMenuSection(StreamIn* in, const SectionSource& source, long long at,
                              const MenuSectionHeader& header, MenuSection* section);
// Where an entry's text lies: among the resident texts or the on-file ones.
long long menuMessagePosition(const MenuSection& section, const MessageIndexEntry& entry);

// ---- the menu state string ------------------------------------------------------------

SectionResult readMenuState(StreamIn* in, const SectionSource& source, long long at, std::string* state);
void appendMenuState(std::vector<uint8_t>& payload, const std::vector<uint8_t>& state);
