// Section reading and writing for the application file.
#include "codec/appio.h"

#include <algorithm>
#include <cstring>

namespace {

// Moves the application file's sections between a file or memory and the LZW coder. Reading runs
// from streamStart through streamRead and its typed forms to streamFinish, while the coder pulls
// its bytes from a FileSource or a MemorySource. Writing runs the other way: coded bytes gather in
// a FileSink, which writes them in large pieces, so a writer must end with sinkFlush. A failed
// flag in either file record stays set until the record is started again.
constexpr size_t kKeepBehind = kLzwGroupBytes;   // bytes kept for unread
constexpr size_t kSinkFlushBytes = 16384;

long sourceRead(void* context, uint8_t* bytes, size_t n) {
  auto* s = static_cast<FileSource*>(context);
  size_t done = 0;
  while (done < n) {
    if (s->next == s->have) {
      if (s->failed) break;
      long long position = s->start + static_cast<long long>(s->next);
      if (position >= s->end) break;
      // Keep the last bytes given out in front, so that unread can step back.
      size_t keep = std::min(s->next, kKeepBehind);
      std::memmove(s->buffer, s->buffer + s->next - keep, keep);
      // The file position start + next must not change here. With a keep of 8 and a region from
      // 1000, a full buffer used up stands at 17384; start becomes 17376 and next 8.
      s->start = position - static_cast<long long>(keep);
      s->have = keep;
      s->next = keep;
      size_t room = sizeof s->buffer - keep;
      long long left = s->end - position;
      size_t want = static_cast<size_t>(std::min<long long>(static_cast<long long>(room), left));
      if (fileSeek(s->file, position, SeekFrom::Start) != position) {
        s->failed = true;
        break;
      }
      long got = fileRead(s->file, s->buffer + keep, static_cast<long>(want));
      if (got < 0) {
        s->failed = true;
        break;
      }
      if (got == 0) {
        s->end = position;   // the file is shorter than it was said to be
        break;
      }
      s->have += static_cast<size_t>(got);
    }
    size_t take = std::min(n - done, s->have - s->next);
    std::memcpy(bytes + done, s->buffer + s->next, take);
    s->next += take;
    done += take;
  }
  // Bytes copied before a failure are still returned; the next call, which can give nothing,
  // reports it as -1.
  if (done == 0 && s->failed) return -1;
  return static_cast<long>(done);
}

bool sourceUnread(void* context, size_t n) {
  auto* s = static_cast<FileSource*>(context);
  // Bytes in front of the buffer are gone, so a longer step back is refused and nothing moves.
  if (n > s->next) return false;
  s->next -= n;
  return true;
}

bool sinkWriteBytes(void* context, const uint8_t* bytes, size_t n) {
  return sinkWrite(static_cast<FileSink*>(context), bytes, n);
}

}  // namespace

void appendString(std::vector<uint8_t>& out, std::string_view text) {
  // A longer text is cut: a length of 32768 would read back as -32768, which streamString refuses.
  size_t n = std::min<size_t>(text.size(), 32767);
  appendInt16(out, static_cast<int16_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// Repeats fileRead until n bytes are in, since one call may give fewer. After kShort or kError,
// out may hold part of them.
ReadOutcome readAt(FileHandle file, long long position, void* out, size_t n) {
  if (position < 0 || fileSeek(file, position, SeekFrom::Start) != position) return ReadOutcome::kError;
  size_t done = 0;
  while (done < n) {
    long got = fileRead(file, static_cast<uint8_t*>(out) + done, static_cast<long>(n - done));
    if (got < 0) return ReadOutcome::kError;
    if (got == 0) return ReadOutcome::kShort;
    done += static_cast<size_t>(got);
  }
  return ReadOutcome::kOk;
}

SectionSource fileSectionSource(FileHandle file, long long size) { return SectionSource{file, nullptr, size}; }

SectionSource memorySectionSource(const std::vector<uint8_t>& bytes) {
  // Only the pointer is taken, so the vector must outlive the source and not be resized meanwhile.
  return SectionSource{kNoFile, bytes.data(), static_cast<long long>(bytes.size())};
}

ReadOutcome readAt(const SectionSource& source, long long position, void* out, size_t n) {
  if (source.file != kNoFile) return readAt(source.file, position, out, n);
  // Subtracting avoids a sum that could overflow. With size 100, position 98 and n 3, 3 > 2 gives
  // kShort and nothing is copied.
  if (position < 0 || position > source.size || static_cast<long long>(n) > source.size - position)
    return ReadOutcome::kShort;
  if (n > 0) std::memcpy(out, source.bytes + position, n);
  return ReadOutcome::kOk;
}

void fileSourceStart(FileSource* source, FileHandle file, long long position, long long end) {
  source->file = file;
  source->start = position;
  // An end before the position gives an empty region.
  source->end = std::max(position, end);
  source->have = 0;
  source->next = 0;
  source->failed = position < 0;
}

ByteSource fileByteSource(FileSource* source) { return ByteSource{source, sourceRead, sourceUnread}; }

long long fileSourcePosition(const FileSource* source) {
  return source->start + static_cast<long long>(source->next);
}

std::unique_ptr<StreamIn> newStreamIn() { return std::make_unique<StreamIn>(); }

void streamStart(StreamIn* in, FileHandle file, long long position, long long end) {
  in->inMemory = false;
  fileSourceStart(&in->file, file, position, end);
  // The coder gets a pointer into this record, so the record must not move while the stream is
  // read.
  lzwReaderStart(&in->lzw, fileByteSource(&in->file));
}

void streamStart(StreamIn* in, const SectionSource& source, long long position) {
  if (source.file != kNoFile) {
    streamStart(in, source.file, position, source.size);
    return;
  }
  in->inMemory = true;
  // A position outside the bytes gives an empty source: the stream is short.
  bool inside = position >= 0 && position <= source.size;
  in->memory = MemorySource{source.bytes, static_cast<size_t>(source.size),
                            inside ? static_cast<size_t>(position) : static_cast<size_t>(source.size)};
  in->file.failed = false;
  lzwReaderStart(&in->lzw, memorySource(&in->memory));
}

long long streamPosition(const StreamIn* in) {
  return in->inMemory ? static_cast<long long>(in->memory.position) : fileSourcePosition(&in->file);
}

bool streamRead(StreamIn* in, void* out, size_t n) {
  return lzwRead(&in->lzw, static_cast<uint8_t*>(out), n) == n;
}

bool streamInt16(StreamIn* in, int16_t* value) {
  uint8_t b[2];
  if (!streamRead(in, b, 2)) return false;
  *value = getInt16(b);
  return true;
}

bool streamString(StreamIn* in, std::string* text, size_t keep) {
  int16_t length = 0;
  if (!streamInt16(in, &length) || length < 0) return false;
  size_t n = static_cast<size_t>(length);
  text->assign(n, '\0');
  if (!streamRead(in, text->data(), n)) return false;
  // Cut only after the whole string is read: with length 300 and keep 250, the stream still stands
  // at the next field.
  if (text->size() > keep) text->resize(keep);
  return true;
}

long long streamFinish(StreamIn* in) {
  if (!lzwReaderFinish(&in->lzw)) return -1;
  return streamPosition(in);
}

bool streamFileFailed(const StreamIn* in) { return !in->inMemory && in->file.failed; }

void fileSinkStart(FileSink* sink, FileHandle file, long long position) {
  sink->file = file;
  sink->position = position;
  sink->failed = false;
  sink->buffer.clear();
  // This is the sink's only seek. sinkFlush writes wherever the file stands, so nothing else may
  // move it before the last flush.
  if (fileSeek(file, position, SeekFrom::Start) != position) sink->failed = true;
}

ByteSink fileByteSink(FileSink* sink) { return ByteSink{sink, sinkWriteBytes}; }

bool sinkWrite(FileSink* sink, const void* bytes, size_t n) {
  if (sink->failed) return false;
  const auto* p = static_cast<const uint8_t*>(bytes);
  sink->buffer.insert(sink->buffer.end(), p, p + n);
  // Counts buffered bytes too, so position can be ahead of what the file holds.
  sink->position += static_cast<long long>(n);
  if (sink->buffer.size() >= kSinkFlushBytes) return sinkFlush(sink);
  return true;
}

bool sinkFlush(FileSink* sink) {
  if (sink->failed) return false;
  if (sink->buffer.empty()) return true;
  long want = static_cast<long>(sink->buffer.size());
  long wrote = fileWrite(sink->file, sink->buffer.data(), want);
  sink->buffer.clear();
  // A short write counts as a failure; the buffer is already emptied, so its bytes are not tried
  // again.
  if (wrote != want) sink->failed = true;
  return !sink->failed;
}

bool sinkStream(FileSink* sink, const std::vector<uint8_t>& bytes) {
  // True means the sink took the stream; up to 16383 bytes may still wait for sinkFlush.
  return lzwWriteStream(fileByteSink(sink), bytes.data(), bytes.size()) && !sink->failed;
}

std::unique_ptr<StreamOut> newStreamOut(FileSink* sink) {
  auto out = std::make_unique<StreamOut>();
  // The writer hands its output to this sink, which must outlive the returned record.
  lzwWriterStart(&out->lzw, fileByteSink(sink));
  return out;
}

bool streamOutPut(StreamOut* out, const void* bytes, size_t n) {
  return lzwWriterPut(&out->lzw, static_cast<const uint8_t*>(bytes), n);
}

// Ends the coded stream only; the sink may still hold bytes that need sinkFlush.
bool streamOutFinish(StreamOut* out) { return lzwWriterFinish(&out->lzw); }
