// Label texts: inline texts, chunk chains in the text page ring, and the
// shared text area.
//
// A chain of k chunks lies in one text page. Taking chunks pops them from
// the page's free list, whose links sit at slot offset 10 exactly where a
// chunk keeps the offset of the next one, so the popped slots are already
// chained; only the last chunk's link is overwritten by its text. Freeing
// pushes the whole chain back in front of the free list.
//
// Chunk references come from records that may be damaged (a file, a
// payload read under the wrong header). Every offset is checked against
// its page before it is followed; a chain that does not check out is left
// alone rather than freed.
#include <algorithm>
#include <cstring>

#include "store/cellfunc.h"

namespace {

// Header words of a text page.
constexpr int kFreeSlotsWord = 0;
// 0 ends the list, because buffer 0 is never accepted as a text page.
constexpr int kNextPageWord = 2;
// Slots on this page; a page made from a leftover buffer can have fewer than kTextPageSlots.
constexpr int kCapacityWord = 4;
// 0 when the list is empty; that offset lies inside the header, so validChunkOffset refuses it.
constexpr int kFirstFreeWord = 10;
constexpr int kLinkWord = 10;   // in a slot: the next free slot or chunk

// The longest stored length whose chain fits one full page.
constexpr int kMaxStoredLength = 2 + kChunkCharacters * (kTextPageSlots - 1) + kLastChunkCharacters;

enum TextClass { kNoText = 0, kChunkText = 1, kRunText = 2, kSharedText = 3 };

// Which buffers are text pages. Page numbers taken from records are tested against this before the
// page is touched, so a damaged record cannot reach a buffer of another kind.
bool textPageMark[kBufferCount];

// Copying the bytes avoids any demand on the alignment of the offset; the value is in the
// machine's own byte order.
uint16_t word(const uint8_t* p, int offset) {
  uint16_t value;
  std::memcpy(&value, p + offset, sizeof value);
  return value;
}

void setWord(uint8_t* p, int offset, uint16_t value) { std::memcpy(p + offset, &value, sizeof value); }

// Gives null for a number that is not a text page. A resident page is used where it lies;
// otherwise it is asked for read-only, unlike in textPageWrite.
uint8_t* textPageRead(int page) {
  if (!storeIsTextPage(page)) return nullptr;
  const BufferEntry& entry = vmTable[page];
  if (entry.flags & kBufferResident) return entry.address;
  return bufferAddressReadOnly(page);
}

uint8_t* textPageWrite(int page) {
  if (!storeIsTextPage(page)) return nullptr;
  const BufferEntry& entry = vmTable[page];
  if (entry.flags & kBufferResident) return entry.address;
  return bufferAddress(page);
}

bool validChunkOffset(const uint8_t* page, int offset) {
  // The capacity word may itself be damaged, so it is capped at what a full page can hold.
  int capacity = std::min<int>(word(page, kCapacityWord), kTextPageSlots);
  return offset >= kTextPageHeaderBytes && (offset - kTextPageHeaderBytes) % kSlotBytes == 0 &&
         offset < kTextPageHeaderBytes + capacity * kSlotBytes;
}

// The offsets of a chain of `count` chunks; false when it leaves the page.
bool chainOffsets(const uint8_t* page, int first, int count, uint16_t* offsets) {
  int offset = first;
  // The count bounds the walk, so a looped chain still ends, and the caller's array must have room
  // for that many offsets. The link of the last chunk is loaded but never checked, since it may be
  // text.
  for (int i = 0; i < count; ++i) {
    if (!validChunkOffset(page, offset)) return false;
    offsets[i] = uint16_t(offset);
    offset = word(page, offset + kLinkWord);
  }
  return true;
}

// Makes one more text page, preferring a leftover buffer to a new one, threads its slots into a
// free list and appends it to the page list. Returns the buffer number, or -1 with the page list
// unchanged.
int addTextPage() {
  uint32_t paragraphs = 0;
  int capacity = kTextPageSlots;
  int number = takeLeftoverBuffer(&paragraphs);
  if (number >= 0) {
    // One slot's worth of the leftover space is held back for the page header.
    capacity = std::min<int>(int(paragraphs * kParagraphBytes / kSlotBytes) - 1, kTextPageSlots);
  } else {
    number = newBuffer();
    if (number < 0) {
      // Skips the report when this same error is already the last one recorded.
      if (lastStoreError() != kErrNoTextSpace) reportStoreError(kErrNoTextSpace);
      return -1;
    }
  }
  uint8_t* page = bufferAddress(number);
  if (page == nullptr) {
    releaseBuffer(number);
    return -1;
  }
  std::memset(page, 0, kTextPageHeaderBytes);
  setWord(page, kFreeSlotsWord, uint16_t(capacity));
  setWord(page, kNextPageWord, 0);
  setWord(page, kCapacityWord, uint16_t(capacity));
  setWord(page, kFirstFreeWord, capacity > 0 ? kTextPageHeaderBytes : 0);
  // The free list starts in address order: with 3 slots the links run from slot 0 to 1 to 2, and
  // the last link is 0.
  for (int i = 0; i < capacity; ++i) {
    int offset = kTextPageHeaderBytes + i * kSlotBytes;
    setWord(page, offset + kLinkWord, i + 1 < capacity ? uint16_t(offset + kSlotBytes) : 0);
  }
  textPageMark[number] = true;
  // The new page is linked behind the last one. If that page cannot be reached, the mark is taken
  // back before the buffer is released, or the released buffer would still pass as a text page.
  if (store.lastTextPage >= 0) {
    uint8_t* last = textPageWrite(store.lastTextPage);
    if (last == nullptr) {
      textPageMark[number] = false;
      releaseBuffer(number);
      return -1;
    }
    setWord(last, kNextPageWord, uint16_t(number));
  } else {
    store.firstTextPage = number;
  }
  store.lastTextPage = number;
  ++store.textPageCount;
  return number;
}

// A page with `count` free slots: from the hint along the ring, then new
// pages until one has room.
int pageWithRoom(int count) {
  int page = storeIsTextPage(store.textPageHint) ? store.textPageHint : store.firstTextPage;
  // The page count bounds the walk, which may start in the middle: a next word of 0 sends it back
  // to the first page, so the pages before the hint are tried as well.
  for (int tried = 0; tried < store.textPageCount && page >= 0; ++tried) {
    const uint8_t* memory = textPageRead(page);
    if (memory == nullptr) return -1;
    if (word(memory, kFreeSlotsWord) >= count) return page;
    int next = word(memory, kNextPageWord);
    page = storeIsTextPage(next) ? next : store.firstTextPage;
  }
  // One new page may not be enough, because a leftover buffer can hold fewer slots than are asked
  // for.
  for (int added = 0; added < 3; ++added) {
    page = addTextPage();
    if (page < 0) return -1;
    const uint8_t* memory = textPageRead(page);
    if (memory == nullptr) return -1;
    if (word(memory, kFreeSlotsWord) >= count) return page;
  }
  return -1;
}

// Takes `count` chunks and writes `text` into them (10 characters to a
// chunk, up to 12 in the last). Gives the page and first offset.
bool writeChain(std::string_view text, int storedLength, int count, uint16_t* pageOut,
                uint16_t* firstOut) {
  if (count < 1 || count > kTextPageSlots) return false;
  // A page with a damaged free list has its free count set to 0 below, so the next attempt passes
  // it over and looks elsewhere.
  for (int attempt = 0; attempt < 4; ++attempt) {
    int page = pageWithRoom(count);
    if (page < 0) return false;
    uint8_t* memory = textPageWrite(page);
    if (memory == nullptr) return false;
    uint16_t offsets[kTextPageSlots];
    int first = word(memory, kFirstFreeWord);
    if (!chainOffsets(memory, first, count, offsets)) {
      // A damaged free list: the page gives nothing more.
      setWord(memory, kFreeSlotsWord, 0);
      continue;
    }
    // This must be read before the copying starts: the last chunk is cleared and its text may
    // cover the link. The earlier chunks keep their links, which now join the chain.
    uint16_t rest = word(memory, offsets[count - 1] + kLinkWord);
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
      int characters = labelChunkCharacters(storedLength, i);
      uint8_t* chunk = memory + offsets[i];
      if (i == count - 1) std::memset(chunk, 0, kSlotBytes);
      std::memcpy(chunk, text.data() + at, size_t(characters));
      at += size_t(characters);
    }
    setWord(memory, kFirstFreeWord, rest);
    setWord(memory, kFreeSlotsWord, uint16_t(word(memory, kFreeSlotsWord) - count));
    store.textPageHint = page;
    *pageOut = uint16_t(page);
    *firstOut = offsets[0];
    return true;
  }
  if (lastStoreError() != kErrNoTextSpace) reportStoreError(kErrNoTextSpace);
  return false;
}

// Does nothing when the page, the count or a link does not check out. Those slots stay lost, but
// the free list is not corrupted.
void freeChain(int page, int first, int count) {
  if (count <= 0) return;
  uint8_t* memory = textPageWrite(page);
  if (memory == nullptr) return;
  uint16_t offsets[kTextPageSlots];
  // The count is tested first because the offsets array has room for kTextPageSlots entries.
  if (count > kTextPageSlots || !chainOffsets(memory, first, count, offsets)) return;
  int capacity = word(memory, kCapacityWord);
  int freeSlots = word(memory, kFreeSlotsWord);
  if (freeSlots + count > capacity) return;   // would free more than the page has
  // The chunks are already linked, so only the tail needs a new link: freeing X, Y in front of a
  // list A, B gives X, Y, A, B.
  setWord(memory, offsets[count - 1] + kLinkWord, word(memory, kFirstFreeWord));
  setWord(memory, kFirstFreeWord, uint16_t(first));
  setWord(memory, kFreeSlotsWord, uint16_t(freeSlots + count));
  store.textPageHint = page;
}

// Appends to the string rather than replacing it, so the caller can put leading characters there
// first. The whole chain is checked before anything is appended.
bool readChain(int page, int first, int storedLength, std::string* out) {
  int count = labelChunkCount(storedLength);
  const uint8_t* memory = textPageRead(page);
  if (memory == nullptr || count > kTextPageSlots) return false;
  uint16_t offsets[kTextPageSlots];
  if (!chainOffsets(memory, first, count, offsets)) return false;
  for (int i = 0; i < count; ++i)
    out->append(reinterpret_cast<const char*>(memory + offsets[i]),
                size_t(labelChunkCharacters(storedLength, i)));
  return true;
}

// Shared blocks carry no mark as text pages do, so the block number is only checked for range.
const uint8_t* sharedBlockRead(int block) {
  if (block < 0 || block > kLastBufferNumber) return nullptr;
  const BufferEntry& entry = vmTable[block];
  if (entry.flags & kBufferResident) return entry.address;
  return bufferAddressReadOnly(block);
}

bool isSharedText(CellHeader header) {
  return isPlainLabel(header) && (header & kLabelSharedText) != 0;
}

}  // namespace

bool storeIsTextPage(int buffer) {
  return buffer > 0 && buffer <= kLastBufferNumber && textPageMark[buffer];
}

// Clears the marks only; the buffers and the page list in the store are not touched here.
void storeTextReset() { std::fill(std::begin(textPageMark), std::end(textPageMark), false); }

bool storeTextStart() {
  if (addTextPage() < 0) return false;
  store.textPageHint = store.firstTextPage;
  store.sharedBlock = newBuffer();
  store.sharedFill = 0;
  return store.sharedBlock >= 0;
}

// Shared is tested before run, so a run in the shared area counts as shared and
// storeFreeRecordText leaves it alone.
int storeTextClass(CellHeader header) {
  if (!isLabel(header)) return kNoText;
  if (isSharedText(header)) return kSharedText;
  if (isLabelRun(header)) return kRunText;
  return kChunkText;
}

bool textPageInfo(int page, TextPageInfo* info) {
  const uint8_t* memory = textPageRead(page);
  if (memory == nullptr || info == nullptr) return false;
  info->freeSlots = word(memory, kFreeSlotsWord);
  info->next = word(memory, kNextPageWord);
  info->capacity = word(memory, kCapacityWord);
  info->firstFree = word(memory, kFirstFreeWord);
  return true;
}

bool sharedTextAppend(std::string_view text, uint16_t* offset, uint16_t* block) {
  if (text.size() > size_t(kSharedBlockBytes)) return false;
  // A text is never split over two blocks. When it does not fit behind the fill mark, a new block
  // becomes the current one and the rest of the old block stays unused.
  if (store.sharedBlock < 0 || store.sharedFill + int(text.size()) > kSharedBlockBytes) {
    int number = newBuffer();
    if (number < 0) return false;
    store.sharedBlock = number;
    store.sharedFill = 0;
  }
  uint8_t* memory = bufferAddress(store.sharedBlock);
  if (memory == nullptr) return false;
  std::memcpy(memory + store.sharedFill, text.data(), text.size());
  *offset = uint16_t(store.sharedFill);
  *block = uint16_t(store.sharedBlock);
  store.sharedFill += int(text.size());
  return true;
}

// Rebuilds the text from wherever the header and stored length say it lies. A run's stored length
// includes 2 for its run count: a run of "hello" has 7 stored and 5 characters.
bool recordText(const CellRecord& record, std::string* text) {
  if (text == nullptr || !isLabel(record.header)) return false;
  text->clear();
  bool run = isLabelRun(record.header);
  int stored = payloadTextLength(record);
  int length = run ? stored - 2 : stored;
  // A damaged run may have a stored length below 2.
  if (length < 0) return false;
  if (isSharedText(record.header)) {
    int offset = payloadChunkOffset(record);
    const uint8_t* memory = length > 0 ? sharedBlockRead(payloadChunkBuffer(record)) : nullptr;
    // An empty shared text succeeds whatever block its record names.
    if (length == 0) return true;
    if (memory == nullptr || offset + length > kBufferBytes) return false;
    text->assign(reinterpret_cast<const char*>(memory + offset), size_t(length));
    return true;
  }
  if (run) {
    if (stored <= kInlineTextMax) {
      std::string_view inline_ = payloadRunInlineText(record);
      text->assign(inline_.data(), std::min(inline_.size(), size_t(length)));
      return true;
    }
    return readChain(payloadChunkBuffer(record), payloadChunkOffset(record), stored, text);
  }
  std::string_view start = payloadInlineText(record);
  if (stored <= kInlineTextMax) {
    text->assign(start.data(), std::min(start.size(), size_t(length)));
    return true;
  }
  // A chained plain label keeps its first two characters in the payload, and the chain continues
  // from the third. If the chain cannot be read, the result is false and the string holds just
  // these two.
  text->assign(reinterpret_cast<const char*>(record.payload + 2), 2);
  return readChain(payloadChunkBuffer(record), payloadChunkOffset(record), stored, text);
}

// The record still names the freed chunks afterwards, so the caller has to overwrite or drop it.
// Inline texts have no chunks, and a length above the maximum is a sign of damage.
void storeFreeRecordText(const CellRecord& record) {
  int textClass = storeTextClass(record.header);
  if (textClass != kChunkText && textClass != kRunText) return;
  int stored = payloadTextLength(record);
  if (stored <= kInlineTextMax || stored > kMaxStoredLength) return;
  freeChain(payloadChunkBuffer(record), payloadChunkOffset(record), labelChunkCount(stored));
}

// Stores the text and points the record at it; on failure the record is unchanged. Chunks the
// record named before are not freed here: setCellText frees them beforehand, storeRunToPlain
// afterwards.
bool storeRecordText(CellRecord& record, std::string_view text, int runCount) {
  if (!isLabel(record.header)) return false;
  bool run = isLabelRun(record.header);
  size_t stored = text.size() + (run ? 2 : 0);
  if (isSharedText(record.header)) {
    if (stored > size_t(kSharedBlockBytes)) return false;
    int oldStored = payloadTextLength(record);
    int oldLength = run ? oldStored - 2 : oldStored;
    uint16_t offset = payloadChunkOffset(record), block = payloadChunkBuffer(record);
    uint8_t* memory = nullptr;
    // A shared text no longer than the old one is written over it: 9 characters go where 12 were.
    // A longer one is appended, and its old place is not reclaimed.
    if (oldLength > 0 && size_t(oldLength) >= text.size() && offset + text.size() <= kBufferBytes &&
        block <= kLastBufferNumber)
      memory = bufferAddress(block);
    if (memory != nullptr) {
      std::memcpy(memory + offset, text.data(), text.size());
    } else if (!text.empty() && !sharedTextAppend(text, &offset, &block)) {
      return false;
    }
    std::memset(record.payload, 0, sizeof record.payload);
    setPayloadTextLength(record, uint16_t(stored));
    if (run) setPayloadRunCount(record, uint16_t(std::max(runCount, 1)));
    setPayloadChunk(record, offset, block);
    return true;
  }
  if (stored > size_t(kMaxStoredLength)) return false;
  int length = int(stored);
  uint16_t page = 0, first = 0;
  int count = labelChunkCount(length);
  if (count > 0) {
    // Either way the chain holds two characters fewer than the stored length: a run's count or a
    // plain label's first two characters account for the rest. The chunk helpers can therefore
    // work from the stored length alone.
    std::string_view chained = run ? text : text.substr(2);
    if (!writeChain(chained, length, count, &page, &first)) return false;
  }
  std::memset(record.payload, 0, sizeof record.payload);
  setPayloadTextLength(record, uint16_t(length));
  if (run) {
    setPayloadRunCount(record, uint16_t(std::max(runCount, 1)));
    if (count == 0) setPayloadRunInlineText(record, text);
  } else if (count == 0) {
    setPayloadInlineText(record, text);
  } else {
    std::memcpy(record.payload + 2, text.data(), 2);
  }
  if (count > 0) setPayloadChunk(record, first, page);
  return true;
}

bool storeRunToPlain(CellRecord& record) {
  if (!isLabelRun(record.header)) return true;
  std::string text;
  if (!recordText(record, &text)) return false;
  CellRecord plain = record;
  plain.header = CellHeader(record.header & ~kLabelRunMark);
  // A shared text stays where it is; only the stored length drops by the 2 of the run count.
  if (isSharedText(record.header)) {
    setPayloadTextLength(plain, uint16_t(text.size()));
    setPayloadRunCount(plain, 0);
    record = plain;
    return true;
  }
  // The new text is stored before the old chunks go, so that a failure
  // leaves the run as it was.
  std::memset(plain.payload, 0, sizeof plain.payload);
  if (!storeRecordText(plain, text, 0)) return false;
  storeFreeRecordText(record);
  record = plain;
  return true;
}

// Replaces the text of the current cell, working on a copy of the record that is written back at
// the end. A positive runCount turns a plain label into a run.
bool setCellText(std::string_view text, int runCount) {
  CellRecord* current = storeCurrentForWrite();
  if (current == nullptr) return false;
  CellRecord record = *current;
  if (!isLabel(record.header)) return false;
  CellRecord old = record;
  if (runCount > 0 && isPlainLabel(record.header)) record.header |= kLabelRunMark;
  bool run = isLabelRun(record.header);
  // An existing run given no count keeps the one it has.
  if (run && runCount < 1) runCount = std::max<int>(payloadRunCount(record), 1);
  size_t stored = text.size() + (run ? 2 : 0);
  // Tested before the old chunks are freed, so a text that is too long leaves the cell as it was.
  if (stored > size_t(isSharedText(record.header) ? kSharedBlockBytes : kMaxStoredLength))
    return false;
  bool ok;
  if (isSharedText(record.header)) {
    ok = storeRecordText(record, text, runCount);
  } else {
    // Freeing first lets the new text reuse the old chunks, at the price that a later failure
    // cannot bring the old text back.
    storeFreeRecordText(old);
    std::memset(record.payload, 0, sizeof record.payload);
    ok = storeRecordText(record, text, runCount);
  }
  // Storing the text may have called for other buffers, so the record's address is fetched again
  // instead of reusing the earlier pointer.
  current = storeCurrentForWrite();
  if (current == nullptr) return false;
  if (!ok) {
    // The old text is gone: the cell is left holding an empty label.
    if (!isSharedText(record.header)) {
      std::memset(record.payload, 0, sizeof record.payload);
      // A stored length of 2 is an empty run: the count and no characters.
      setPayloadTextLength(record, run ? 2 : 0);
      if (run) setPayloadRunCount(record, uint16_t(runCount));
    }
  }
  *current = record;
  // The store keeps its own copy of the current header, which has to follow when the run mark was
  // added.
  store.currentHeader = record.header;
  storeListCurrentWrite(record);
  return ok;
}
