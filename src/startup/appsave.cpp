// Saving the application back into its file.
//
// With the shared sections in the application file, the new file is made
// beside the old one as a save (platform/save.h): everything up to the title
// screen and the title itself are copied unchanged, the worksheet structure,
// the settings block and the menu state string are written anew, the menu
// and message section is copied (after rows were inserted or deleted the
// formula list is written anew from the program as well, and the menu
// records when a macro item's cell moved, so that both keep matching the
// worksheet), and only when every write succeeded does the new file
// replace the old one, in one step. With a companion file, both files are
// saved together: each is the old file up to what changes, then the
// worksheet structure (application file) or the settings block, the menu
// records when they changed, and the menu state string (companion), and
// both replace the old ones only when both are complete.
//
// The payloads are encoded by codec/sections.h, the same encoders the
// builder uses; the rest of the menu and message section (its header, the
// text pool, the message table) is copied as the old file has it.
#include <algorithm>
#include <memory>

#include "codec/sections.h"
#include "formula/program.h"
#include "menus/menurows.h"
#include "menus/resource.h"
#include "platform/save.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "store/cellfunc.h"
#include "store/settings.h"

namespace {

bool copyRange(FileHandle from, long long start, long long end, FileSink* sink) {
  std::vector<uint8_t> buffer(16384);
  for (long long at = start; at < end;) {
    size_t n = static_cast<size_t>(std::min<long long>(static_cast<long long>(buffer.size()), end - at));
    if (readAt(from, at, buffer.data(), n) != ReadOutcome::kOk) return false;
    if (!sinkWrite(sink, buffer.data(), n)) return false;
    at += static_cast<long long>(n);
  }
  return true;
}

// The three streams of the worksheet structure: the layout block as if the
// help tables were empty with the seven strings, the skeleton without the
// help tables and with every pointer stop cleared, and the label texts
// ending in the record (-1, -1).
bool writeWorksheetStructure(FileSink* sink) {
  std::vector<uint8_t> block(kLayoutBlockBytes);
  saveLayoutBlock(block.data(), true);
  std::vector<uint8_t> layout;
  appendLayoutStream(layout, block, layoutTexts);
  bool ok = sinkStream(sink, layout);

  std::unique_ptr<StreamOut> skeleton = newStreamOut(sink);
  SlotVisit visit{};
  visitSlotsStart(visit, true);
  std::vector<uint8_t> entry;
  while (ok && visitSlotsNext(visit)) {
    entry.clear();
    appendSkeletonRecord(entry, static_cast<CellHeader>(visit.record.header & ~kPointerStopMark), visit.record.row);
    ok = streamOutPut(skeleton.get(), entry.data(), entry.size());
  }
  ok = streamOutFinish(skeleton.get()) && ok;

  std::unique_ptr<StreamOut> texts = newStreamOut(sink);
  visitSlotsStart(visit, true);
  std::string text;
  while (ok && visitSlotsNext(visit)) {
    const CellRecord& record = visit.record;
    if (!isPlainLabel(record.header) || !labelTextSaved(visit.column)) continue;
    if (!recordText(record, &text)) text.clear();
    entry.clear();
    bool run = isLabelRun(record.header);
    appendLabelText(entry, visit.savedSlot, run, run ? payloadRunCount(record) : 0, text);
    ok = streamOutPut(texts.get(), entry.data(), entry.size());
  }
  entry.clear();
  appendLabelTextsEnd(entry);
  ok = ok && streamOutPut(texts.get(), entry.data(), entry.size());
  ok = streamOutFinish(texts.get()) && ok;
  return ok && !sink->failed;
}

// After rows were inserted or deleted the formula list of the old file no
// longer matches the worksheet: the save writes the program's own list
// (when the old list lies before the title, as the engine writes files).
bool formulasRewritten(const AppDirectory& d) { return recalcProgram.rowsMoved && d.formulaOffset < d.titleOffset; }

// The old file up to its formula list, the program's list, then the title
// screen as the old file has it; `d` gets the title's new place and
// `titleAt` its file position. False when the program is gone or a write
// failed.
bool writeProgramFormulasAndTitle(FileHandle in, FileSink* sink, long long base, AppDirectory* d, long long* titleAt) {
  FormulaList list;
  if (!programFormulaList(&list)) return false;
  std::vector<uint8_t> payload;
  for (FormulaUnit f : list.records) appendFormulaRecord(payload, f);
  appendFormulaListEnd(payload);
  if (!copyRange(in, 0, base + d->formulaOffset, sink) || !sinkStream(sink, payload)) return false;
  *titleAt = sink->position;
  d->titleOffset = static_cast<int32_t>(sink->position - base);
  return copyRange(in, appFile.titleStart, appFile.titleEnd, sink);
}

// The file now holds the program's list: the title moved to `titleAt`.
void noteFormulasWritten(long long titleAt) {
  appFile.titleEnd += titleAt - appFile.titleStart;
  appFile.titleStart = titleAt;
  recalcProgram.rowsMoved = false;
}

// The menu and message section of `in` (of `size` bytes) at `start`,
// `length` bytes, into the sink: as the old file has it, unless inserted
// or deleted rows moved the cell of a macro item or of a bound control.
// Then its records and pool follow the resource (menus/menurows.h) and are
// written anew between the header (with the pool's new size) and the
// message table, which is copied. `grew` gets how much further the
// message table now lies.
bool writeMenuSection(FileHandle in, long long size, long long start, long long length, FileSink* sink,
                      long long* grew) {
  *grew = 0;
  const long long end = start + length;
  SectionSource source = fileSectionSource(in, size);
  MenuSectionHeader header;
  MenuSection old;
  std::unique_ptr<StreamIn> stream = newStreamIn();
  if (!readMenuSectionHeader(source, start, &header) || !readMenuSection(stream.get(), source, start, header, &old))
    return copyRange(in, start, end, sink);
  const size_t recordBytes = (static_cast<size_t>(header.lastItem) + 1) * kMenuRecordBytes;
  const long long messages = old.residentPosition - static_cast<long long>(old.index.size()) * kMessageIndexEntryBytes;
  std::vector<uint8_t> records(old.menuBytes.begin(), old.menuBytes.begin() + static_cast<std::ptrdiff_t>(recordBytes));
  std::vector<uint8_t> pool(old.menuBytes.begin() + static_cast<std::ptrdiff_t>(recordBytes), old.menuBytes.end());
  if (messages > end || !menuSectionFollows(menuResource, &records, &pool)) return copyRange(in, start, end, sink);

  header.poolSize = static_cast<int16_t>(pool.size());
  std::vector<uint8_t> head;
  appendMenuSectionHeader(head, header);
  records.insert(records.end(), pool.begin(), pool.end());
  const long long newStart = sink->position;
  if (!sinkWrite(sink, head.data(), head.size()) || !sinkStream(sink, records)) return false;
  *grew = (sink->position - newStart) - (messages - start);
  return copyRange(in, messages, end, sink);
}

// The section was written `moved` bytes from where it was, its message
// table `grew` bytes further: the positions the engine reads it by follow.
void noteMenuSectionWritten(long long moved, long long grew) {
  appFile.menuSectionStart += moved;
  appFile.menuSectionEnd += moved + grew;
  appFile.onFileTextsPosition += moved + grew;
}

bool writeMenuState(FileSink* sink) {
  std::vector<uint8_t> stream;
  appendMenuState(stream, menuStateBytes(menuResource));
  return sinkStream(sink, stream);
}

bool writeTrailer(FileSink* sink, long long base, uint32_t magic) {
  uint8_t trailer[kTrailerBytes];
  packTrailer(base, sink->position, magic, trailer);
  return sinkWrite(sink, trailer, sizeof trailer);
}

// Flushes, cuts the file at the sink's position, and writes `bytes` at
// `at` (the directory, or a word of the companion's header).
bool closeOff(FileSink* sink, long long at, const uint8_t* bytes, size_t n) {
  if (!sinkFlush(sink)) return false;
  FileHandle f = sink->file;
  if (fileSeek(f, sink->position, SeekFrom::Start) != sink->position || !fileTruncate(f)) return false;
  return fileSeek(f, at, SeekFrom::Start) == at && fileWrite(f, bytes, static_cast<long>(n)) == static_cast<long>(n);
}

void reopenReadOnly(FileHandle* f, const std::string& path) {
  if (*f != kNoFile) fileClose(*f);
  *f = fileOpen(path, FileAccess::Read, FileShare::DenyWrite);
  if (*f == kNoFile) *f = fileOpen(path, FileAccess::Read, FileShare::DenyNone);
}

// The old menu and message section: up to the old menu state string, or
// up to the trailer when there was none. A directory whose offsets do not
// give a length inside the file falls back on the end of the other texts.
long long oldMenuSectionLength() {
  const AppDirectory& d = appFile.directory;
  long long start = appFile.base + d.menuOffset;
  long long length = d.menuStateOffset != 0 ? static_cast<long long>(d.menuStateOffset) - d.menuOffset
                                            : appFile.fileSize - kTrailerBytes - start;
  if (length < kMenuSectionHeaderBytes || start + length > appFile.fileSize - kTrailerBytes)
    length = appFile.menuSectionEnd - start;
  return length;
}

bool saveThroughTemporaryFile() {
  SaveSet save;
  if (saveSetAdd(&save, run.appPath) < 0) {
    // The message names the temporary file as a pattern.
    std::string dir(pathDirectory(run.appPath));
    showMessageWithName(kMsgCantOpenFile, pathJoin(dir.empty() ? "." : dir, "TYXXXXXX"));
    return false;
  }
  FileHandle out = saveSetHandle(&save, 0);
  // The old file is read through the handle held since loading; after a
  // release it is opened for the copy.
  FileHandle in = appFile.file;
  bool ownIn = in == kNoFile;
  if (ownIn) in = fileOpen(run.appPath, FileAccess::Read, FileShare::DenyNone);

  const long long base = appFile.base;
  AppDirectory d = appFile.directory;
  FileSink sink;
  fileSinkStart(&sink, out, 0);
  bool rewrite = formulasRewritten(d);
  long long titleAt = appFile.titleStart;
  bool ok = in != kNoFile && (rewrite ? writeProgramFormulasAndTitle(in, &sink, base, &d, &titleAt)
                                      : copyRange(in, 0, base + d.titleOffset, &sink) &&
                                            copyRange(in, appFile.titleStart, appFile.titleEnd, &sink));
  d.storeOffset = static_cast<int32_t>(sink.position - base);
  ok = ok && writeWorksheetStructure(&sink);
  d.settingsOffset = static_cast<int32_t>(sink.position - base);
  std::vector<uint8_t> settings = settingsFileImage(appSettings);
  ok = ok && sinkWrite(&sink, settings.data(), settings.size());
  long long oldMenuStart = base + appFile.directory.menuOffset;
  long long menuLength = oldMenuSectionLength();
  long long newMenuStart = sink.position;
  d.menuOffset = static_cast<int32_t>(newMenuStart - base);
  long long grew = 0;
  ok = ok && writeMenuSection(in, appFile.fileSize, oldMenuStart, menuLength, &sink, &grew);
  d.menuStateOffset = static_cast<int32_t>(sink.position - base);
  ok = ok && writeMenuState(&sink) && writeTrailer(&sink, base, kApplicationMagic);
  long long newSize = sink.position;
  uint8_t directory[kDirectoryBytes];
  packDirectory(d, directory);
  ok = ok && closeOff(&sink, base, directory, sizeof directory);
  if (ownIn && in != kNoFile) fileClose(in);

  if (!ok) {
    saveSetAbandon(&save);
    showMessage(kMsgWriteFailed);
    return false;
  }
  bool done = saved(saveSetCommit(&save));
  // The old file stays in place until the new one replaces it in one step.
  reopenReadOnly(&appFile.file, run.appPath);
  if (!done) {
    showMessage(kMsgWriteFailed);
    return false;
  }
  if (rewrite) noteFormulasWritten(titleAt);
  appFile.directory = d;
  appFile.fileSize = newSize;
  noteMenuSectionWritten(newMenuStart - oldMenuStart, grew);
  return true;
}

bool saveWithCompanion() {
  const long long base = appFile.base;
  AppDirectory d = appFile.directory;
  AppDirectory c = appFile.companionDirectory;
  // Without a state string so far, it takes the place of the magic.
  if (c.menuStateOffset == 0) c.menuStateOffset = static_cast<int32_t>(appFile.companionSize - 4);

  // Both files are one save: each new file is the old one up to the parts
  // that change, then those parts, and both replace the old ones together.
  SaveSet save;
  bool ok = saveSetAdd(&save, run.appPath) >= 0 && saveSetAdd(&save, appFile.companionPath) >= 0;
  FileHandle appIn = appFile.file, companionIn = appFile.companion;
  bool ownAppIn = appIn == kNoFile, ownCompanionIn = companionIn == kNoFile;
  if (ownAppIn) appIn = fileOpen(run.appPath, FileAccess::Read, FileShare::DenyNone);
  if (ownCompanionIn) companionIn = fileOpen(appFile.companionPath, FileAccess::Read, FileShare::DenyNone);
  ok = ok && appIn != kNoFile && companionIn != kNoFile;

  FileSink sink;
  long long newAppSize = 0, newCompanionSize = 0, grew = 0;
  bool rewrite = formulasRewritten(d) && d.titleOffset < d.storeOffset;
  long long titleAt = appFile.titleStart;
  if (ok) {
    fileSinkStart(&sink, saveSetHandle(&save, 0), 0);
    if (rewrite) {
      ok = writeProgramFormulasAndTitle(appIn, &sink, base, &d, &titleAt);
      d.storeOffset = static_cast<int32_t>(sink.position - base);
    } else {
      ok = copyRange(appIn, 0, base + d.storeOffset, &sink);
    }
    ok = ok && writeWorksheetStructure(&sink);
    d.menuOffset = static_cast<int32_t>(sink.position - base);
    std::vector<uint8_t> name;
    appendString(name, appFile.companionName);
    ok = ok && sinkWrite(&sink, name.data(), name.size()) && writeTrailer(&sink, base, kApplicationMagic);
    d.settingsOffset = 0;
    d.menuStateOffset = 0;
    uint8_t directory[kDirectoryBytes];
    packDirectory(d, directory);
    newAppSize = sink.position;
    ok = ok && closeOff(&sink, base, directory, sizeof directory);
  }
  if (ok) {
    fileSinkStart(&sink, saveSetHandle(&save, 1), 0);
    // The menu section lies between the settings and the state string.
    long long menuAt = c.menuOffset >= kCompanionHeaderBytes && c.menuOffset <= c.menuStateOffset ? c.menuOffset
                                                                                                  : c.menuStateOffset;
    ok = copyRange(companionIn, 0, menuAt, &sink) &&
         writeMenuSection(companionIn, appFile.companionSize, menuAt, c.menuStateOffset - menuAt, &sink, &grew) &&
         sinkFlush(&sink);
    c.menuStateOffset = static_cast<int32_t>(sink.position);
    // The settings block keeps the length it has in the file, whatever the
    // run did to its size, so that the menus behind it stay intact.
    std::vector<uint8_t> settings = settingsFileImage(appSettings);
    settings.resize(static_cast<size_t>(appFile.settingsLengthInFile), 0);
    if (settings.size() >= 2) setInt16(settings.data(), static_cast<int16_t>(settings.size()));
    fileSinkStart(&sink, saveSetHandle(&save, 1), c.settingsOffset);
    ok = ok && sinkWrite(&sink, settings.data(), settings.size()) && sinkFlush(&sink);
    fileSinkStart(&sink, saveSetHandle(&save, 1), c.menuStateOffset);
    uint8_t magic[4];
    setInt32(magic, static_cast<int32_t>(kCompanionMagic));
    ok = ok && writeMenuState(&sink) && sinkWrite(&sink, magic, sizeof magic);
    newCompanionSize = sink.position;
    uint8_t word[4];
    setInt32(word, c.menuStateOffset);
    ok = ok && closeOff(&sink, 8, word, sizeof word);
  }
  if (ownAppIn && appIn != kNoFile) fileClose(appIn);
  if (ownCompanionIn && companionIn != kNoFile) fileClose(companionIn);

  if (!ok) {
    saveSetAbandon(&save);
  } else {
    ok = saved(saveSetCommit(&save));
  }
  reopenReadOnly(&appFile.file, run.appPath);
  reopenReadOnly(&appFile.companion, appFile.companionPath);
  if (!ok) {
    showMessage(kMsgWriteFailed);
    return false;
  }
  if (rewrite) noteFormulasWritten(titleAt);
  appFile.directory = d;
  appFile.fileSize = newAppSize;
  appFile.companionDirectory = c;
  appFile.companionSize = newCompanionSize;
  noteMenuSectionWritten(0, grew);
  return true;
}

}  // namespace

bool saveApplication() {
  if (applicationFileFixed(appSettings)) return true;
  if (!appFile.loaded) return false;
  return appFile.usesCompanion ? saveWithCompanion() : saveThroughTemporaryFile();
}
