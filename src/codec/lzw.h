// The LZW stream coder of the application file and of compressed data files.
//
// Owns the writer and reader records (dictionary, bit packing, the 8-byte
// group framing) and the small memory sink and source. It touches nothing
// but the caller's sink or source: the file layers wrap their own handles
// in a ByteSink or ByteSource.
//
// A stream:
//
//   256 code code ... code [257] | last bits left-aligned | 0x55 .. 0x55 0xFF
//   \______ 9 to 12 bits each, most significant bit first __/   fill to the
//                                                               8-byte group
//
// Codes 0..255 are bytes, 256 clears the dictionary, 257 ends the stream and
// 258.. name strings. The dictionary stops below code 3276 (not 4096): when
// it is full the writer clears it. A stream always fills whole 8-byte
// groups; its length is stored nowhere, every reader knows how many bytes
// it wants.
//
// Code width: after the writer adds a string, a next code above the limit
// (512, 1024, 2048, then 3276) widens the codes by one bit. The reader adds
// each string one code later than the writer, so it widens when its next
// code reaches the limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kLzwClear = 256;
constexpr int kLzwEnd = 257;
constexpr int kLzwFirstFree = 258;
constexpr int kLzwCodeLimit = 3276;   // never assigned
constexpr int kLzwMinWidth = 9;
constexpr int kLzwMaxWidth = 12;
constexpr int kLzwGroupBytes = 8;

// Where a writer puts its bytes; `write` gives false when it could not
// take them all.
struct ByteSink {
  void* context;
  bool (*write)(void* context, const uint8_t* bytes, size_t n);
};

// Where a reader gets its bytes. `read` gives the number of bytes read
// (fewer at the end of the source, negative on error). `unread` steps the
// source back over the last n bytes it gave (n <= 8); the reader needs it
// only when it looked into the group after a stream that turned out to
// belong to the next one. A source without it leaves `unread` null.
struct ByteSource {
  void* context;
  long (*read)(void* context, uint8_t* bytes, size_t n);
  bool (*unread)(void* context, size_t n);
};

// Memory helpers: appends to a vector; reads a span of bytes.
ByteSink vectorSink(std::vector<uint8_t>* out);
struct MemorySource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
};
ByteSource memorySource(MemorySource* memory);

// --- Writer ---------------------------------------------------------------

constexpr int kLzwHashSlots = 8192;   // a power of two, over twice the codes
constexpr int kLzwOutBytes = 4096;    // output buffer, a multiple of 8

struct LzwWriter {
  ByteSink sink{};
  // Streams carry the end code. Off, the writer makes the older form that
  // ends with the last string code (kept for tests of the reader).
  bool endCode = true;
  bool failed = false;     // the sink refused bytes; nothing more is written

  int width = kLzwMinWidth;
  int limit = 512;
  int nextCode = kLzwFirstFree;
  int prefix = -1;          // the string w being extended; -1 before the first byte

  // Dictionary lookup of (w, c): open addressing; a slot belongs to the
  // current dictionary only when its generation matches, so a clear costs
  // nothing.
  uint32_t generation = 1;
  uint32_t slotKey[kLzwHashSlots];   // generation << 20 | w << 8 | c
  uint16_t slotCode[kLzwHashSlots];

  uint64_t bits = 0;        // pending bits, right-aligned
  int bitCount = 0;
  uint8_t out[kLzwOutBytes];
  size_t outCount = 0;
  uint64_t bytesWritten = 0;   // bytes of this stream handed to the sink
};

// Begins a stream (emits the clear code). The record is large (about 52 KB):
// keep it static or on the heap.
void lzwWriterStart(LzwWriter* writer, ByteSink sink);
// Adds bytes to the stream; false once the sink has failed.
bool lzwWriterPut(LzwWriter* writer, const uint8_t* bytes, size_t n);
// Ends the stream: last code, end code, padding to the 8-byte group;
// everything reaches the sink. False when any write failed.
bool lzwWriterFinish(LzwWriter* writer);
// A whole stream at once.
bool lzwWriteStream(ByteSink sink, const uint8_t* bytes, size_t n);

// --- Reader ---------------------------------------------------------------

constexpr int kLzwHeadBytes = 16;

struct LzwReader {
  ByteSource source{};
  bool started = false;    // the leading clear code has been read
  bool ended = false;      // an end code was met inside lzwRead
  bool damaged = false;    // bad code, short or failing source; reading stops

  int width = kLzwMinWidth;
  int limit = 512;
  int nextCode = kLzwFirstFree;
  int previous = -1;       // last code read since the clear, -1 right after it

  uint64_t bits = 0;       // unread bits of the current group, right-aligned
  int bitCount = 0;
  uint8_t lastGroup[kLzwGroupBytes];
  long lastGroupBytes = 0;  // what the last read from the source gave

  // The dictionary: each string is a shorter string plus one byte, and
  // its first kLzwHeadBytes bytes (all of a shorter one) stand in `head`,
  // so that most strings are copied in one step and only the bytes of a
  // long one behind its head are found down the chain; a string's first
  // byte is its head's first.
  uint16_t prefix[kLzwCodeLimit];
  uint8_t suffix[kLzwCodeLimit];
  uint16_t length[kLzwCodeLimit];
  uint8_t head[kLzwCodeLimit][kLzwHeadBytes];

  // Bytes of the last string that the caller has not taken yet.
  uint8_t pending[kLzwCodeLimit];
  int pendingStart = 0;
  int pendingEnd = 0;
};

// Begins reading a stream at the source's position. The record takes
// about 72 KB: keep it on the heap.
void lzwReaderStart(LzwReader* reader, ByteSource source);
// Delivers up to n bytes; fewer means the stream was damaged (`damaged`)
// or ended before (`ended`). Asking for more than the stream holds is the
// caller's mistake: where the end code sits on a widening it reads as a
// string code, and padding may come out as bytes before the reader fails.
size_t lzwRead(LzwReader* reader, uint8_t* out, size_t n);
// After the caller has read all it wants: consumes the end code when the
// stream has one and the rest of the stream's last group, leaving the
// source at the next stream. False when the stream was damaged or the
// source could not be stepped back.
bool lzwReaderFinish(LzwReader* reader);
// Start, read n bytes, finish: true when all n arrived and the stream
// closed cleanly.
bool lzwReadStream(ByteSource source, uint8_t* out, size_t n);
