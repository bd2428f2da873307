// The LZW stream coder: writer, reader and the memory sink and source.
#include "codec/lzw.h"

#include <algorithm>
#include <cstring>
#include <memory>

// --- Memory sink and source -----------------------------------------------

namespace {

bool vectorWrite(void* context, const uint8_t* bytes, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), bytes, bytes + n);
  return true;
}

long memoryRead(void* context, uint8_t* bytes, size_t n) {
  auto* memory = static_cast<MemorySource*>(context);
  size_t left = memory->position < memory->size ? memory->size - memory->position : 0;
  size_t count = std::min(n, left);
  if (count > 0) std::memcpy(bytes, memory->data + memory->position, count);
  memory->position += count;
  return static_cast<long>(count);
}

bool memoryUnread(void* context, size_t n) {
  auto* memory = static_cast<MemorySource*>(context);
  if (n > memory->position) return false;
  memory->position -= n;
  return true;
}

}  // namespace

ByteSink vectorSink(std::vector<uint8_t>* out) { return ByteSink{out, vectorWrite}; }

ByteSource memorySource(MemorySource* memory) { return ByteSource{memory, memoryRead, memoryUnread}; }

// --- Writer ---------------------------------------------------------------

namespace {

constexpr uint32_t kGenerationShift = 20;   // below it: w (12 bits) and c (8 bits)
constexpr uint32_t kLastGeneration = (1u << (32 - kGenerationShift)) - 1;

void flushOut(LzwWriter* writer) {
  if (writer->outCount == 0) return;
  if (!writer->failed && !writer->sink.write(writer->sink.context, writer->out, writer->outCount))
    writer->failed = true;
  writer->bytesWritten += writer->outCount;
  writer->outCount = 0;
}

inline void putByte(LzwWriter* writer, uint8_t byte) {
  writer->out[writer->outCount++] = byte;
  if (writer->outCount == kLzwOutBytes) flushOut(writer);
}

inline void emit(LzwWriter* writer, int code, int width) {
  writer->bits = (writer->bits << width) | static_cast<uint64_t>(code);
  writer->bitCount += width;
  while (writer->bitCount >= 8) {
    writer->bitCount -= 8;
    putByte(writer, static_cast<uint8_t>(writer->bits >> writer->bitCount));
  }
}

void clearDictionary(LzwWriter* writer) {
  writer->width = kLzwMinWidth;
  writer->limit = 512;
  writer->nextCode = kLzwFirstFree;
  if (++writer->generation > kLastGeneration) {
    std::memset(writer->slotKey, 0, sizeof writer->slotKey);
    writer->generation = 1;
  }
}

inline uint32_t slotOf(uint32_t key) { return ((key * 0x9E3779B1u) >> (32 - 13)) & (kLzwHashSlots - 1); }
static_assert(kLzwHashSlots == 1 << 13);

}  // namespace

void lzwWriterStart(LzwWriter* writer, ByteSink sink) {
  writer->sink = sink;
  writer->endCode = true;
  writer->failed = false;
  std::memset(writer->slotKey, 0, sizeof writer->slotKey);
  writer->generation = 0;
  clearDictionary(writer);
  writer->prefix = -1;
  writer->bits = 0;
  writer->bitCount = 0;
  writer->outCount = 0;
  writer->bytesWritten = 0;
  emit(writer, kLzwClear, kLzwMinWidth);
}

bool lzwWriterPut(LzwWriter* writer, const uint8_t* bytes, size_t n) {
  if (writer->failed) return false;
  size_t i = 0;
  if (writer->prefix < 0) {
    if (n == 0) return true;
    writer->prefix = bytes[i++];
  }
  int w = writer->prefix;
  for (; i < n; ++i) {
    uint32_t c = bytes[i];
    uint32_t key = static_cast<uint32_t>(w) << 8 | c;
    uint32_t tag = writer->generation << kGenerationShift | key;
    uint32_t slot = slotOf(key);
    bool found = false;
    while (writer->slotKey[slot] >> kGenerationShift == writer->generation) {
      if (writer->slotKey[slot] == tag) {
        found = true;
        break;
      }
      slot = (slot + 1) & (kLzwHashSlots - 1);
    }
    if (found) {
      w = writer->slotCode[slot];
      continue;
    }
    if (writer->nextCode < kLzwCodeLimit) {
      writer->slotKey[slot] = tag;
      writer->slotCode[slot] = static_cast<uint16_t>(writer->nextCode++);
      emit(writer, w, writer->width);
      if (writer->nextCode > writer->limit && writer->width < kLzwMaxWidth) {
        ++writer->width;
        writer->limit = std::min(writer->limit * 2, kLzwCodeLimit);
      }
    } else {
      emit(writer, w, writer->width);
      emit(writer, kLzwClear, writer->width);
      clearDictionary(writer);
    }
    w = static_cast<int>(c);
  }
  writer->prefix = w;
  return !writer->failed;
}

bool lzwWriterFinish(LzwWriter* writer) {
  if (writer->prefix >= 0) emit(writer, writer->prefix, writer->width);
  if (writer->endCode) emit(writer, kLzwEnd, writer->width);
  if (writer->bitCount > 0) {
    putByte(writer, static_cast<uint8_t>(writer->bits << (8 - writer->bitCount)));
    writer->bitCount = 0;
  }
  uint64_t total = writer->bytesWritten + writer->outCount;
  if (total % kLzwGroupBytes != 0) {
    while ((writer->bytesWritten + writer->outCount) % kLzwGroupBytes != kLzwGroupBytes - 1) putByte(writer, 0x55);
    putByte(writer, 0xFF);
  }
  flushOut(writer);
  writer->prefix = -1;
  return !writer->failed;
}

bool lzwWriteStream(ByteSink sink, const uint8_t* bytes, size_t n) {
  auto writer = std::make_unique<LzwWriter>();
  lzwWriterStart(writer.get(), sink);
  bool putOk = lzwWriterPut(writer.get(), bytes, n);
  bool finishOk = lzwWriterFinish(writer.get());
  return putOk && finishOk;
}

// --- Reader ---------------------------------------------------------------

namespace {

inline uint64_t lowBits(int count) { return (uint64_t{1} << count) - 1; }

// The source's next group into the bit buffer; what it held before is gone.
// A short group (the source ended) still counts with the bytes it has.
// Gives false at the end of the source (`lastGroupBytes` 0) or on a read
// error (negative).
bool pullGroup(LzwReader* reader) {
  long got = reader->source.read(reader->source.context, reader->lastGroup, kLzwGroupBytes);
  if (got > kLzwGroupBytes) got = kLzwGroupBytes;
  reader->lastGroupBytes = got;
  if (got <= 0) return false;
  uint64_t group = 0;
  for (long i = 0; i < got; ++i) group = group << 8 | reader->lastGroup[i];
  reader->bits = group;
  reader->bitCount = static_cast<int>(got) * 8;
  return true;
}

// The next code of `width` bits, crossing into the next group when needed.
inline bool readCode(LzwReader* reader, int width, int* code) {
  if (reader->bitCount >= width) {
    reader->bitCount -= width;
    *code = static_cast<int>(reader->bits >> reader->bitCount & lowBits(width));
    return true;
  }
  int have = reader->bitCount;
  uint64_t high = reader->bits & lowBits(have);
  if (!pullGroup(reader)) return false;
  int need = width - have;
  if (reader->bitCount < need) return false;
  reader->bitCount -= need;
  *code = static_cast<int>(high << need | (reader->bits >> reader->bitCount & lowBits(need)));
  return true;
}

void clearDictionary(LzwReader* reader) {
  reader->width = kLzwMinWidth;
  reader->limit = 512;
  reader->nextCode = kLzwFirstFree;
  reader->previous = -1;
}

// Every stream opens with a clear code.
bool readOpening(LzwReader* reader) {
  int code = 0;
  if (!readCode(reader, kLzwMinWidth, &code) || code != kLzwClear) {
    reader->damaged = true;
    return false;
  }
  reader->started = true;
  clearDictionary(reader);
  return true;
}

// The width at which the writer ended its stream (last code, end code).
// The writer widens as soon as its next code passes the limit; the reader's
// own width already counts the string the next data code would add, and
// is one bit too wide when its next code sits exactly on 512, 1024 or 2048.
int endWidth(int nextCode) {
  return kLzwMinWidth + (nextCode > 512) + (nextCode > 1024) + (nextCode > 2048);
}

}  // namespace

void lzwReaderStart(LzwReader* reader, ByteSource source) {
  reader->source = source;
  reader->started = false;
  reader->ended = false;
  reader->damaged = false;
  clearDictionary(reader);
  reader->bits = 0;
  reader->bitCount = 0;
  reader->lastGroupBytes = 0;
  reader->pendingStart = 0;
  reader->pendingEnd = 0;
}

namespace {

// Code `added` is the string of `previous` and the byte.
inline void addString(LzwReader* reader, int added, int previous, int byte) {
  reader->prefix[added] = static_cast<uint16_t>(previous);
  reader->suffix[added] = static_cast<uint8_t>(byte);
  uint8_t* head = reader->head[added];
  if (previous < 256) {
    reader->length[added] = 2;
    head[0] = static_cast<uint8_t>(previous);
    head[1] = static_cast<uint8_t>(byte);
    return;
  }
  int length = reader->length[previous];
  reader->length[added] = static_cast<uint16_t>(length + 1);
  std::memcpy(head, reader->head[previous], kLzwHeadBytes);
  if (length < kLzwHeadBytes) head[length] = static_cast<uint8_t>(byte);
}

}  // namespace

size_t lzwRead(LzwReader* reader, uint8_t* out, size_t n) {
  size_t done = 0;
  if (n == 0) return 0;
  if (reader->pendingStart < reader->pendingEnd) {
    size_t take = std::min(n, static_cast<size_t>(reader->pendingEnd - reader->pendingStart));
    std::memcpy(out, reader->pending + reader->pendingStart, take);
    reader->pendingStart += static_cast<int>(take);
    done = take;
  }
  if (done == n || reader->damaged || reader->ended) return done;
  if (!reader->started && !readOpening(reader)) return done;

  // The coder's state lives in locals while codes are decoded: the output
  // bytes may alias the record, which would otherwise be read anew after
  // every byte written.
  uint64_t bits = reader->bits;
  int bitCount = reader->bitCount;
  int width = reader->width;
  int limit = reader->limit;
  int nextCode = reader->nextCode;
  int previous = reader->previous;
  uint16_t* prefix = reader->prefix;
  uint8_t* suffix = reader->suffix;
  uint16_t* length = reader->length;
  bool damaged = false;
  while (done < n) {
    int code;
    if (bitCount >= width) {
      bitCount -= width;
      code = static_cast<int>(bits >> bitCount & lowBits(width));
    } else {
      reader->bits = bits;
      reader->bitCount = bitCount;
      bool read = readCode(reader, width, &code);
      bits = reader->bits;
      bitCount = reader->bitCount;
      if (!read) {
        damaged = true;
        break;
      }
    }
    if (code < 256) {
      if (previous >= 0) {
        // A byte after a string: the writer made (previous string + byte).
        if (nextCode >= kLzwCodeLimit) {
          damaged = true;
          break;
        }
        addString(reader, nextCode++, previous, code);
        if (nextCode >= limit && width < kLzwMaxWidth) {
          ++width;
          limit = std::min(limit * 2, kLzwCodeLimit);
        }
      }
      out[done++] = static_cast<uint8_t>(code);
      previous = code;
      continue;
    }
    if (code == kLzwClear) {
      width = kLzwMinWidth;
      limit = 512;
      nextCode = kLzwFirstFree;
      previous = -1;
      continue;
    }
    if (code == kLzwEnd) {
      reader->ended = true;
      break;
    }
    // Right after a clear the dictionary is empty: only a byte can come.
    // The writer clears a full dictionary, so a data code after the last
    // string, or one beyond the string the writer has just made, is damage.
    if (previous < 0 || nextCode >= kLzwCodeLimit || code > nextCode) {
      damaged = true;
      break;
    }
    // The writer made (previous string + first byte of this one) before it
    // sent this code; a code not yet known is that very string.
    int previousFirst = previous < 256 ? previous : reader->head[previous][0];
    int firstByte = code == nextCode ? previousFirst : reader->head[code][0];
    addString(reader, nextCode++, previous, firstByte);
    if (nextCode >= limit && width < kLzwMaxWidth) {
      ++width;
      limit = std::min(limit * 2, kLzwCodeLimit);
    }
    previous = code;

    // Each string extends an older code, so the walk back ends after
    // exactly `length` steps: a chain cannot loop or run deeper than the
    // dictionary.
    int stringLength = length[code];
    uint8_t* dst;
    size_t room = n - done;
    if (static_cast<size_t>(stringLength) <= room) {
      dst = out + done;
      done += static_cast<size_t>(stringLength);
    } else {
      dst = reader->pending;
      room = sizeof reader->pending;
      reader->pendingStart = 0;
      reader->pendingEnd = stringLength;
    }
    // The bytes behind the head down the chain, then the head.
    int c = code;
    uint8_t* p = dst + stringLength;
    while (c >= 256 && length[c] > kLzwHeadBytes) {
      *--p = suffix[c];
      c = prefix[c];
    }
    if (room >= kLzwHeadBytes)
      std::memcpy(dst, reader->head[c], kLzwHeadBytes);   // what lies behind the string is written again
    else
      std::memcpy(dst, reader->head[c], static_cast<size_t>(length[c]));
    if (dst == reader->pending) {
      size_t take = n - done;
      std::memcpy(out + done, dst, take);
      reader->pendingStart = static_cast<int>(take);
      done = n;
    }
  }
  reader->bits = bits;
  reader->bitCount = bitCount;
  reader->width = width;
  reader->limit = limit;
  reader->nextCode = nextCode;
  reader->previous = previous;
  if (damaged) reader->damaged = true;
  return done;
}

// Whether a stream carries the end code is not recorded anywhere, so the
// reader looks at the bits after its last code, at the writer's width:
//   - 257 there: the stream has the end code; it may run into the next
//     group, which then belongs to this stream as well.
//   - anything else: the stream ended with its last string code and the
//     bits are padding or the next stream.
// The second case cannot read as 257, which is up to three 0 bits, then a
// 1 followed by seven 0s and a 1. Padding is 0 bits to the end of the
// byte, then 0x55 bytes and the closing 0xFF, where every 1 is followed by
// another 1 one or two places on. Where no padding is left, the next
// stream opens its group with 256: its 1 is followed by eight 0s. After
// the end of the source there is nothing to read.
// In the second case a group looked into belongs to the next stream and is
// given back to the source.
bool lzwReaderFinish(LzwReader* reader) {
  if (reader->damaged) return false;
  if (!reader->started && !readOpening(reader)) return false;
  reader->pendingStart = reader->pendingEnd = 0;
  if (reader->ended) {
    reader->bitCount = 0;
    return true;
  }
  int width = endWidth(reader->nextCode);
  if (reader->bitCount >= width) {
    // Whatever the bits hold, the stream ends in this group.
    reader->bitCount = 0;
    return true;
  }
  int have = reader->bitCount;
  uint64_t high = reader->bits & lowBits(have);
  reader->bitCount = 0;
  if (!pullGroup(reader)) return reader->lastGroupBytes == 0;  // no next stream, or a read error
  int need = width - have;
  if (reader->bitCount >= need) {
    int code = static_cast<int>(high << need | (reader->bits >> (reader->bitCount - need) & lowBits(need)));
    if (code == kLzwEnd) {
      reader->bitCount = 0;
      reader->ended = true;
      return true;
    }
  }
  reader->bitCount = 0;
  if (!reader->source.unread) return false;
  return reader->source.unread(reader->source.context, static_cast<size_t>(reader->lastGroupBytes));
}

bool lzwReadStream(ByteSource source, uint8_t* out, size_t n) {
  auto reader = std::make_unique<LzwReader>();
  lzwReaderStart(reader.get(), source);
  bool complete = lzwRead(reader.get(), out, n) == n;
  bool closed = lzwReaderFinish(reader.get());
  return complete && closed;
}
