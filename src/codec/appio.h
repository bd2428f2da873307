// Byte-level reading and writing of the application file's sections: the
// little-endian fields, the place sections are read from (an open file or
// bytes in memory), a buffered file source and sink for the LZW coder, and
// the compressed-stream reader that every section reader shares.
//
// Owns nothing beyond the records the caller holds. Uses platform/files.h
// and codec/lzw.h only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "codec/lzw.h"

inline int16_t getInt16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
inline uint16_t getUint16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int32_t getInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t getUint32(const uint8_t* p) { return static_cast<uint32_t>(getInt32(p)); }
inline void setInt16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
inline void setInt32(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
inline void appendInt16(std::vector<uint8_t>& out, int16_t v) {
  uint8_t b[2];
  setInt16(b, v);
  out.insert(out.end(), b, b + 2);
}
inline void appendInt32(std::vector<uint8_t>& out, int32_t v) {
  uint8_t b[4];
  setInt32(b, v);
  out.insert(out.end(), b, b + 4);
}
// A section string: int16 length, then the bytes (at most 32767).
void appendString(std::vector<uint8_t>& out, std::string_view text);

// Reading n bytes at a file position.
enum class ReadOutcome : uint8_t { kOk, kShort, kError };
ReadOutcome readAt(FileHandle file, long long position, void* out, size_t n);

// Where the section readers take their bytes from: an open file of a
// known size (the engine's loader) or a whole file in memory (the dump).
struct SectionSource {
  FileHandle file = kNoFile;
  const uint8_t* bytes = nullptr;   // used when `file` is kNoFile
  long long size = 0;
};
SectionSource fileSectionSource(FileHandle file, long long size);
SectionSource memorySectionSource(const std::vector<uint8_t>& bytes);
// kShort also for a position outside the source.
ReadOutcome readAt(const SectionSource& source, long long position, void* out, size_t n);

// A buffered source over a file region [position, end). The last group of
// bytes given out can always be stepped back over (the LZW reader asks for
// at most 8).
struct FileSource {
  FileHandle file = kNoFile;
  long long start = 0;       // file position of buffer[0]
  long long end = 0;
  size_t have = 0;           // bytes in the buffer
  size_t next = 0;           // next byte to give out
  bool failed = false;       // a read or seek of the file failed
  uint8_t buffer[16384];
};
void fileSourceStart(FileSource* source, FileHandle file, long long position, long long end);
ByteSource fileByteSource(FileSource* source);
long long fileSourcePosition(const FileSource* source);

// A compressed stream read piece by piece, from a file or from memory.
struct StreamIn {
  FileSource file;
  MemorySource memory;
  bool inMemory = false;
  LzwReader lzw;
};
std::unique_ptr<StreamIn> newStreamIn();
void streamStart(StreamIn* in, FileHandle file, long long position, long long end);
// A stream at `position` of the source, read at most to its end.
void streamStart(StreamIn* in, const SectionSource& source, long long position);
// False when fewer than n bytes came (damage or the file's end).
bool streamRead(StreamIn* in, void* out, size_t n);
bool streamInt16(StreamIn* in, int16_t* value);
// A string: its length must lie in 0..32767; the first `keep` bytes are
// kept, the rest is read and dropped.
bool streamString(StreamIn* in, std::string* text, size_t keep = 32767);
// Ends the stream; the position after it (its last 8-byte group), or -1.
long long streamFinish(StreamIn* in);
// Where the stream's source stands now.
long long streamPosition(const StreamIn* in);
// Whether the file itself failed (as against damaged data).
bool streamFileFailed(const StreamIn* in);

// A buffered sink into a file at its current position; counts the bytes
// handed over. Once a write fails, nothing more is written.
struct FileSink {
  FileHandle file = kNoFile;
  long long position = 0;    // file position of the next byte
  bool failed = false;
  std::vector<uint8_t> buffer;
};
void fileSinkStart(FileSink* sink, FileHandle file, long long position);
ByteSink fileByteSink(FileSink* sink);
bool sinkWrite(FileSink* sink, const void* bytes, size_t n);
bool sinkFlush(FileSink* sink);
// One whole stream from memory.
bool sinkStream(FileSink* sink, const std::vector<uint8_t>& bytes);
// A stream fed piece by piece (the writer record is large: on the heap).
struct StreamOut {
  LzwWriter lzw;
};
std::unique_ptr<StreamOut> newStreamOut(FileSink* sink);
bool streamOutPut(StreamOut* out, const void* bytes, size_t n);
bool streamOutFinish(StreamOut* out);
