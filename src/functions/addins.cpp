// The add-in function table.
#include "functions/addins.h"

AddInSlot addInTable[kAddInSlots];
void (*clearRegisteredKeywords)() = nullptr;

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void clearAddIns() {
  for (auto& slot : addInTable) slot = AddInSlot{};
}

void loadAddIns(const uint8_t* records, size_t count) {
  clearAddIns();
  if (clearRegisteredKeywords) clearRegisteredKeywords();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = records + i * kAddInRecordBytes;
    int number = record[0];
    if (number < kFirstAddInNumber || number > kLastAddInNumber) continue;
    std::string name;
    // A name that fills the whole field has no zero byte, so the loop bound ends it. A field
    // holding "RATE(X)" is stored as "RATE".
    for (int at = 1; at <= kAddInNameMax; ++at) {
      char c = static_cast<char>(record[at]);
      if (c == 0 || c == '(') break;
      name += c;
    }
    // Number 200 goes to slot 44. If two records carry the same number, the later one replaces the
    // earlier name.
    AddInSlot& slot = addInTable[number - kFirstAddInNumber];
    slot.name = std::move(name);
    slot.number = static_cast<int16_t>(number);
    slot.routine = nullptr;
  }
}

int registerAddInFunction(std::string_view name, AddInRoutine routine) {
  if (name.size() > kAddInNameMax || routine == nullptr) return 0;
  std::string key;
  for (char c : name) key += upper(c);
  for (auto& slot : addInTable) {
    if (slot.name.empty() || slot.name != key) continue;
    // The first slot with the name decides: once it has a routine, a later slot of the same name
    // is not tried.
    if (slot.routine) return 0;
    slot.routine = routine;
    return slot.number;
  }
  return 0;
}

int findAddInFunction(std::string_view name) {
  for (int i = 0; i < kAddInSlots; ++i) {
    const std::string& slotName = addInTable[i].name;
    // Unfilled slots are passed over, as an empty search name would otherwise match one and give a
    // function number.
    if (slotName.empty() || slotName.size() != name.size()) continue;
    bool equal = true;
    for (size_t k = 0; k < name.size() && equal; ++k) equal = upper(slotName[k]) == upper(name[k]);
    if (equal) return kFirstAddInNumber + i;
  }
  return 0;
}
