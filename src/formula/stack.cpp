// The value stack, its string area, and the conversions between kinds.
#include <bit>
#include <cmath>
#include <cstring>

#include "formula/evaluator.h"

// Entries count from 1 and `level` is the index of the top, so 0 means empty. A string entry holds
// only an offset and a length; its bytes lie in the shared area `text`, and an entry can change
// places without its text moving.
ValueStack valueStack;

namespace {

// Pushes may use the scratch entries above kStackEntries, the limit runCode enforces for
// primitives. That leaves room for an ERR when the regular entries are used up.
constexpr int kTopEntry = kStackEntries + kStackScratch;

StackEntry* nextEntry() {
  // Slot 0 is not used, so a level that has dropped below 0 is raised first and the new entry
  // lands in slot 1.
  if (valueStack.level < 0) valueStack.level = 0;
  if (valueStack.level >= kTopEntry) return nullptr;
  StackEntry* entry = &valueStack.entry[++valueStack.level];
  *entry = StackEntry{};
  return entry;
}

// Copies the text into the area at `start`; false when it does not fit.
bool placeText(StackEntry& entry, int start, const char* text, int length) {
  // For a string, `integer` is the length and `text` the offset. On failure the entry stays
  // untouched, and the caller decides what it becomes.
  if (length < 0) length = 0;
  if (start + length > kStringAreaBytes) return false;
  // memmove, because the source may itself lie in the string area.
  if (length > 0) std::memmove(valueStack.text + start, text, size_t(length));
  entry.kind = ValueKind::kString;
  entry.integer = int16_t(length);
  entry.text = uint16_t(start);
  return true;
}

void setKind(StackEntry& entry, ValueKind kind) {
  // Clears the whole entry so that no field of the old kind survives. A value needed from it must
  // be read before this call.
  entry = StackEntry{};
  entry.kind = kind;
}

}  // namespace

void clearValueStack() { valueStack.level = 0; }

// The highest text end of the entries at and below `level`: entries that
// a swapped operator exchanged keep their texts where they were, so the
// nearest string alone does not always tell.
int stringAreaTop(int level) {
  // Example: texts at 0..5 and 5..8 whose entries were swapped. The top entry now ends at 5, and
  // writing there would destroy the text of the entry below; the scan finds 8.
  int top = 0;
  if (level > kTopEntry) level = kTopEntry;
  for (int i = level; i >= 1; --i) {
    const StackEntry& entry = valueStack.entry[i];
    if (entry.kind == ValueKind::kString && entry.text + entry.integer > top)
      top = entry.text + entry.integer;
  }
  return top;
}

bool pushInteger(int value) {
  StackEntry* entry = nextEntry();
  if (entry == nullptr) return false;
  entry->kind = ValueKind::kInteger;
  // Keeps the low 16 bits only, so 40000 would become -25536. Callers with larger values need
  // pushLong.
  entry->integer = int16_t(value);
  return true;
}

bool pushLong(int32_t value) {
  StackEntry* entry = nextEntry();
  if (entry == nullptr) return false;
  entry->kind = ValueKind::kLong;
  entry->longValue = value;
  return true;
}

bool pushReal(double value) {
  StackEntry* entry = nextEntry();
  if (entry == nullptr) return false;
  entry->kind = ValueKind::kReal;
  entry->real = value;
  return true;
}

bool pushString(const char* text, int length) {
  // New text starts behind all texts still in use. If it does not fit, the slot is taken by ERR
  // and the result is still true; false means only that no entry was free.
  int start = stringAreaTop(valueStack.level);
  StackEntry* entry = nextEntry();
  if (entry == nullptr) return false;
  if (!placeText(*entry, start, text, length)) entry->kind = ValueKind::kErr;
  return true;
}

bool pushString(std::string_view text) { return pushString(text.data(), int(text.size())); }
bool pushEmptyString() { return pushString("", 0); }

bool pushNa() {
  StackEntry* entry = nextEntry();
  if (entry == nullptr) return false;
  entry->kind = ValueKind::kNa;
  return true;
}

bool pushErr() {
  StackEntry* entry = nextEntry();
  if (entry == nullptr) return false;
  entry->kind = ValueKind::kErr;
  return true;
}

bool pushRange(const CellRange& range) {
  StackEntry* entry = nextEntry();
  if (entry == nullptr) return false;
  entry->kind = ValueKind::kRange;
  entry->range = range;
  return true;
}

void popValue() {
  if (valueStack.level > 0) --valueStack.level;
}

// Returns a view into the string area, not a copy, so it holds only until that part of the area is
// written again. Entries that are not strings give an empty view.
std::string_view entryText(const StackEntry& entry) {
  if (entry.kind != ValueKind::kString || entry.integer <= 0) return {};
  int length = entry.integer;
  if (entry.text + length > kStringAreaBytes) length = kStringAreaBytes - entry.text;
  return {valueStack.text + entry.text, size_t(length)};
}

std::string_view topText() {
  if (valueStack.level < 1) return {};
  return entryText(stackTop());
}

void setTopInteger(int value) {
  // The setTop functions overwrite the entry at the current level and do not check that there is
  // one, so the stack must not be empty.
  setKind(stackTop(), ValueKind::kInteger);
  stackTop().integer = int16_t(value);
}

void setTopLong(int32_t value) {
  setKind(stackTop(), ValueKind::kLong);
  stackTop().longValue = value;
}

void setTopReal(double value) {
  setKind(stackTop(), ValueKind::kReal);
  stackTop().real = value;
}

void setTopNa() { setKind(stackTop(), ValueKind::kNa); }
void setTopErr() { setKind(stackTop(), ValueKind::kErr); }

void setTopString(const char* text, int length) {
  // Leaves out the top entry itself, so the new text may take the place of the old one. The source
  // may even be the old top text, thanks to the memmove in placeText.
  int start = stringAreaTop(valueStack.level - 1);
  StackEntry& top = stackTop();
  if (!placeText(top, start, text, length)) setKind(top, ValueKind::kErr);
}

// Infinity and NaN do not reach the stack by this way; they become ERR.
void setTopRealChecked(double value) {
  if (std::isfinite(value))
    setTopReal(value);
  else
    setTopErr();
}

// In integer mode the value is rounded to a long, halves away from zero: 2^-1 = 0.5 gives 1 and
// 2^-2 = 0.25 gives 0. A value outside the long range gives ERR.
void setTopRealForMode(double value) {
  if (!std::isfinite(value)) {
    setTopErr();
  } else if (evaluator.integerMode) {
    int32_t rounded;
    if (realToLong(value, &rounded))
      setTopLong(rounded);
    else
      setTopErr();
  } else {
    setTopReal(value);
  }
}

// Puts the entry at `from` into slot `to` and drops all entries above it, for instance to leave a
// result where the arguments began. Positions out of range, or not going down, change nothing.
void moveEntryDown(int from, int to) {
  if (from <= to || to < 1 || from > kTopEntry) return;
  StackEntry moved = valueStack.entry[from];
  if (moved.kind == ValueKind::kString) {
    // The text moves as well, behind the texts of the entries that stay, so the space of the
    // dropped ones is free again.
    int start = stringAreaTop(to - 1);
    if (start + moved.integer > kStringAreaBytes) {
      setKind(moved, ValueKind::kErr);
    } else if (start != moved.text) {
      std::memmove(valueStack.text + start, valueStack.text + moved.text, size_t(moved.integer));
      moved.text = uint16_t(start);
    }
  }
  valueStack.entry[to] = moved;
  valueStack.level = to;
}

// ---------------------------------------------------------------------------
// Conversions

bool isNumberKind(ValueKind kind) {
  return kind == ValueKind::kInteger || kind == ValueKind::kLong || kind == ValueKind::kReal;
}

// Rounds to the nearest whole number, unlike realToInteger, which truncates. `*out` is written
// only on success.
bool realToLong(double value, int32_t* out) {
  if (std::isnan(value)) return false;
  double magnitude = std::fabs(value);
  if (magnitude < 0.5) {
    *out = 0;
    return true;
  }
  // The test is on the magnitude, so -2147483648.0 is refused too, although an int32_t could hold
  // it.
  if (magnitude >= 2147483648.0) return false;
  double rounded = std::round(magnitude);   // halves away from zero
  // Needed a second time after rounding: 2147483647.5 passes the first test but rounds up to
  // 2147483648.
  if (rounded >= 2147483648.0) return false;
  *out = int32_t(value < 0 ? -rounded : rounded);
  return true;
}

bool realToInteger(double value, int16_t* out) {
  if (std::isnan(value)) return false;
  double truncated = std::trunc(value);
  // Tested after truncation, so 32767.9 is accepted as 32767 and -32768.9 as -32768. Infinities
  // fail here; NaN needed its own test above, as it fails both comparisons.
  if (truncated < -32768.0 || truncated > 32767.0) return false;
  *out = int16_t(truncated);
  return true;
}

int realTruth(double value) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  // Looks at the top 16 bits without the sign: the exponent and the upper four fraction bits. Both
  // zeros are false, and so are the tiniest subnormals, such as 1e-310.
  return ((bits >> 48) & 0x7FFF) != 0 ? 1 : 0;
}

// Afterwards the entry is integer 0 or 1, NA or ERR and nothing else, which applyLogic and
// applyNot build on. A string is false whatever its text.
void makeTruthValue(StackEntry& entry) {
  int truth;
  switch (entry.kind) {
    case ValueKind::kInteger: truth = entry.integer != 0; break;
    case ValueKind::kLong: truth = entry.longValue != 0; break;
    case ValueKind::kString: truth = 0; break;
    case ValueKind::kReal: truth = realTruth(entry.real); break;
    case ValueKind::kNa:
    case ValueKind::kErr: return;
    default: setKind(entry, ValueKind::kErr); return;
  }
  setKind(entry, ValueKind::kInteger);
  entry.integer = int16_t(truth);
}

void makeLongForIntegerMode(StackEntry& entry) {
  int32_t value = 0;
  switch (entry.kind) {
    case ValueKind::kInteger: value = entry.integer; break;
    case ValueKind::kLong:
    case ValueKind::kNa:
    case ValueKind::kErr: return;
    case ValueKind::kString: value = 0; break;
    case ValueKind::kReal:
      // Rounds, so 2.5 becomes 3; a real outside the long range becomes ERR.
      if (!realToLong(entry.real, &value)) {
        setKind(entry, ValueKind::kErr);
        return;
      }
      break;
    default: setKind(entry, ValueKind::kErr); return;
  }
  setKind(entry, ValueKind::kLong);
  entry.longValue = value;
}

// Whole numbers convert exactly. NA and ERR pass through, and a kind with no number value, such as
// a range, becomes ERR.
void makeReal(StackEntry& entry) {
  double value = 0;
  switch (entry.kind) {
    case ValueKind::kInteger: value = entry.integer; break;
    case ValueKind::kLong: value = entry.longValue; break;
    case ValueKind::kString: value = 0; break;
    case ValueKind::kReal:
    case ValueKind::kNa:
    case ValueKind::kErr: return;
    default: setKind(entry, ValueKind::kErr); return;
  }
  setKind(entry, ValueKind::kReal);
  entry.real = value;
}

void makeInteger(StackEntry& entry) {
  int16_t value = 0;
  switch (entry.kind) {
    case ValueKind::kInteger:
    case ValueKind::kNa:
    case ValueKind::kErr: return;
    case ValueKind::kString: value = 0; break;
    case ValueKind::kLong:
      // Checked before the cast, which would otherwise wrap: 32768 would turn into -32768.
      if (entry.longValue < -32768 || entry.longValue > 32767) {
        setKind(entry, ValueKind::kErr);
        return;
      }
      value = int16_t(entry.longValue);
      break;
    case ValueKind::kReal:
      // Truncates toward zero, so 2.9 becomes 2, where makeLongForIntegerMode would give 3.
      if (!realToInteger(entry.real, &value)) {
        setKind(entry, ValueKind::kErr);
        return;
      }
      break;
    default: setKind(entry, ValueKind::kErr); return;
  }
  setKind(entry, ValueKind::kInteger);
  entry.integer = value;
}
