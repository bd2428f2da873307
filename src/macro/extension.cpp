// External routine slots, the numeric call hook, and attaching extension
// code to slots, keywords and add-in functions.
#include "macro/extension.h"

#include "macro/interp.h"

// Dispatches calls to functions attached to a fixed table of slots, or to one numeric hook. A name
// is brought to its padded form by routineSlotName, matched to a slot number by findRoutineSlot
// and run by callRoutineSlot. The called function receives only numbers; it reads its arguments
// through routineCall, from the shared g_running.
const char* const kRoutineSlotNames[kRoutineSlots] = {
    "AAADUMMY", "BBBDUMMY", "CCCDUMMY", "DDDDUMMY", "EEEDUMMY",
    "FFFDUMMY", "GGGDUMMY", "HHHDUMMY", "IIIDUMMY", "JJJDUMMY",
};

namespace {

RoutineFunction g_routines[kRoutineSlots] = {};
NumericCallFunction g_numericHook = nullptr;
RoutineCall g_running;

// The engine's own slot body: at start it does nothing; called, it says
// that no routine is linked in under its name.
void placeholder(int slot, int request) {
  // Lets startRoutineSlots run over empty slots without a message for each.
  if (request == kRoutineRequestStart) return;
  std::string text = macroHooks.messageText ? macroHooks.messageText(kMsgNoSuchRoutine) : std::string();
  text += ": ";
  text += kRoutineSlotNames[slot - 1];
  reportThroughMessagePath(text);
}

char upperAscii(char ch) { return (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch; }

}  // namespace

const RoutineCall& routineCall() { return g_running; }

std::string routineSlotName(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size() && out.size() < size_t(kRoutineNameLength); ++i) out.push_back(upperAscii(name[i]));
  out.resize(kRoutineNameLength, ' ');
  return out;
}

// The match is exact, so case and padding must already be settled; "BBBDUMMY" at index 1 gives
// slot 2, and 0 means no match.
int findRoutineSlot(std::string_view paddedName) {
  for (int i = 0; i < kRoutineSlots; ++i)
    if (paddedName == kRoutineSlotNames[i]) return i + 1;
  return 0;
}

// Replaces whatever the slot held; a null routine hands it back to the placeholder.
bool attachRoutine(int slot, RoutineFunction routine) {
  if (slot < 1 || slot > kRoutineSlots) return false;
  g_routines[slot - 1] = routine;
  return true;
}

void attachNumericCall(NumericCallFunction hook) { g_numericHook = hook; }

int attachKeyword(std::string_view name, KeywordCallback callback) { return registerKeyword(name, callback); }

int attachAddInFunction(std::string_view name, AddInRoutine routine) { return registerAddInFunction(name, routine); }

void callRoutineSlot(int slot, int request, int parameter, const RoutineCall& arguments) {
  if (slot < 1 || slot > kRoutineSlots) return;
  // A routine may itself call a slot or the hook, so the outer call's arguments are copied here
  // and put back afterwards.
  RoutineCall outer = g_running;
  g_running = arguments;
  if (g_routines[slot - 1]) g_routines[slot - 1](request, parameter);
  else placeholder(slot, request);
  g_running = outer;
}

void callNumericHook(int number, const RoutineCall& arguments) {
  if (!g_numericHook) return;
  RoutineCall outer = g_running;
  g_running = arguments;
  g_numericHook(number);
  g_running = outer;
}

void startRoutineSlots() {
  for (int slot = 1; slot <= kRoutineSlots; ++slot) callRoutineSlot(slot, kRoutineRequestStart, 0);
}

// Keywords and add-in functions attached earlier are not withdrawn here.
void resetExtensions() {
  for (RoutineFunction& r : g_routines) r = nullptr;
  g_numericHook = nullptr;
  g_running = RoutineCall{};
}
