// The formula list held flat: every unit's code in one byte buffer, and
// for each unit a fixed entry with its cell and its code's place there.
// A unit reads as a FormulaUnit, its code a view into the buffer; the
// views stay good until the list next grows or is cleared.
//
//   entries: | column row offset length | column row offset length | ...
//   bytes:   | unit 0's code | unit 1's code | ...
//
// Owns nothing global. Uses codec/appformat.h for FormulaRecord, the
// form a list is built from by hand.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/appformat.h"

// A unit's code bytes, seen where its list holds them.
struct UnitCode : std::span<const uint8_t> {
  using std::span<const uint8_t>::span;
  UnitCode(std::span<const uint8_t> bytes) : std::span<const uint8_t>(bytes) {}   // NOLINT: a view
  friend bool operator==(UnitCode a, UnitCode b) { return std::ranges::equal(a, b); }
};

struct FormulaUnit {
  int16_t column = 0;
  int16_t row = 0;
  UnitCode code;
};

struct FormulaRecords {
  struct Entry {
    int16_t column;
    int16_t row;
    uint32_t offset;   // into `bytes`
    uint32_t length;
  };
  std::vector<uint8_t> bytes;
  std::vector<Entry> entries;   // file order = recalculation order

  struct Iterator {
    const FormulaRecords* list;
    size_t index;
    FormulaUnit operator*() const { return (*list)[index]; }
    Iterator& operator++() {
      ++index;
      return *this;
    }
    bool operator==(const Iterator&) const = default;
  };

  FormulaRecords() = default;
  FormulaRecords& operator=(const std::vector<FormulaRecord>& records) {
    clear();
    for (const FormulaRecord& r : records) push_back(r);
    return *this;
  }

  size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  FormulaUnit operator[](size_t i) const {
    const Entry& e = entries[i];
    return FormulaUnit{e.column, e.row, UnitCode(bytes.data() + e.offset, e.length)};
  }
  Iterator begin() const { return Iterator{this, 0}; }
  Iterator end() const { return Iterator{this, entries.size()}; }

  // Room for the list of a stream of `storedBytes` (0: unknown), taken
  // before reading it so that the buffers never move while they fill:
  // memory reserved and never written costs the host nothing.
  void reserveForStream(long long storedBytes) {
    // A stream of units shrinks to a fifth or less; the room is capped.
    constexpr long long kMostBytes = 16 << 20;
    long long expected = std::min(storedBytes * 16, kMostBytes);
    if (expected <= 0) return;
    bytes.reserve(size_t(expected));
    // A record is at least its 6-byte head and a 7-byte unit header.
    entries.reserve(size_t(expected / 13));
  }

  void clear() {
    bytes.clear();
    entries.clear();
  }
  // A unit of `length` code bytes at the end; the caller writes its code
  // where the answer points.
  uint8_t* append(int column, int row, size_t length) {
    size_t at = bytes.size();
    bytes.resize(at + length);
    entries.push_back(Entry{int16_t(column), int16_t(row), uint32_t(at), uint32_t(length)});
    return bytes.data() + at;
  }
  void push_back(const FormulaRecord& r) {
    std::copy(r.code.begin(), r.code.end(), append(r.column, r.row, r.code.size()));
  }
};
