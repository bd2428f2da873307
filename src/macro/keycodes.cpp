// The keyword table and the registered keywords: names of macro text to
// codes and back.
#include <cstring>

#include "functions/addins.h"
#include "macro/keycodes.h"

namespace {

// Packs a code and its repeat flag into one 16-bit word: the code sits in the upper 15 bits, the
// flag in the lowest. plain(462) gives 924; the highest code in the table, 992, gives 1984, far
// inside the range.
constexpr uint16_t plain(int code) { return static_cast<uint16_t>(code * 2); }
// Sets the low bit on the doubled code, so repeat(8) is 17. `hitOf` undoes both forms; a change to
// the packing has to be made there too, and in `keywordText`, which shifts the word itself.
constexpr uint16_t repeat(int code) { return static_cast<uint16_t>(code * 2 + 1); }

}  // namespace

// In plain byte order of the names: the lookup is a binary search, and the
// first entry of a code is the synonym its text form uses.
const KeywordEntry keywordTable[kKeywordCount] = {
    {"ABS", plain(462)}, {"AFDO", plain(925)}, {"AFOFF", plain(921)}, {"AFON", plain(917)},
    {"APPENDBELOW", plain(989)}, {"APPENDRIGHT", plain(990)}, {"APPMENU", plain(968)},
    {"AUTOTITLE", plain(955)},
    {"BACKSPACE", repeat(8)}, {"BEEP", repeat(7)}, {"BIGLEFT", repeat(415)},
    {"BIGRIGHT", repeat(9)}, {"BLANK", plain(284)}, {"BORDERSOFF", plain(901)},
    {"BORDERSON", plain(900)}, {"BOTLINEOFF", plain(910)}, {"BOTLINEON", plain(909)},
    {"BOXCHARSOFF", plain(969)}, {"BOXCHARSON", plain(970)}, {"BRANCH", plain(277)},
    {"BREAK", plain(400)}, {"BREAKOFF", plain(264)}, {"BREAKON", plain(265)}, {"BS", repeat(8)},
    {"BTAB", repeat(415)},
    {"CALC", repeat(467)}, {"CALL", plain(954)}, {"CELLPOINTEROFF", plain(928)},
    {"CELLPOINTERON", plain(927)}, {"CFDO", plain(926)}, {"CFOFF", plain(922)},
    {"CFON", plain(918)}, {"CHARCODE", plain(906)}, {"CLOSE", plain(290)}, {"CLS", plain(971)},
    {"COLOR", plain(972)}, {"COLORTABLE", plain(973)}, {"CONTENTS", plain(285)},
    {"CONTEXT", plain(932)},
    {"D", repeat(480)}, {"DEFINE", plain(278)}, {"DEL", repeat(483)}, {"DELETE", repeat(483)},
    {"DELMENU", plain(974)}, {"DIALOGOFF", plain(975)}, {"DIALOGON", plain(976)},
    {"DIALOGSHOW", plain(977)}, {"DISPATCH", plain(279)}, {"DISPLAY", plain(956)},
    {"DOWN", repeat(480)}, {"DRILL", plain(936)}, {"DRILLDOWN", plain(937)},
    {"DRILLRESTRICTOFF", plain(939)}, {"DRILLRESTRICTON", plain(938)},
    {"DRILLRESTRICTRI", plain(952)},
    {"EDIT", plain(460)}, {"EDITBOX", plain(978)}, {"ENCRYPTOFF", plain(979)},
    {"ENCRYPTON", plain(980)}, {"END", repeat(479)}, {"ESC", repeat(27)}, {"ESCAPE", repeat(27)},
    {"ESCAPEOFF", plain(903)}, {"ESCAPEON", plain(902)},
    {"FATAL", plain(981)}, {"FDO", plain(923)}, {"FEXISTREPL", plain(942)},
    {"FILESIZE", plain(291)}, {"FOFF", plain(919)}, {"FON", plain(915)}, {"FOR", plain(280)},
    {"FORBREAK", plain(281)}, {"FORM", plain(991)}, {"FORMBREAK", plain(992)},
    {"FRAMEOFF", plain(901)}, {"FRAMEON", plain(900)},
    {"GET", plain(270)}, {"GETDEFAULTOFF", plain(912)}, {"GETDEFAULTON", plain(911)},
    {"GETDEFDIR", plain(949)}, {"GETDIR", plain(953)}, {"GETFILE", plain(941)},
    {"GETLABEL", plain(271)}, {"GETNUMBER", plain(272)}, {"GETPASSWORD", plain(982)},
    {"GETPOS", plain(292)}, {"GETRANGE", plain(983)}, {"GOTO", plain(463)}, {"GRAPH", plain(468)},
    {"GRAPHOFF", plain(947)}, {"GRAPHON", plain(940)},
    {"HELP", plain(459)}, {"HELPBOX", plain(958)}, {"HELPTABLE", plain(959)},
    {"HINTTABLE", plain(984)}, {"HOME", repeat(471)},
    {"IF", plain(282)}, {"INCELLOFF", plain(967)}, {"INCELLON", plain(966)},
    {"INDICATE", plain(269)}, {"INS", plain(482)}, {"INSERT", plain(482)},
    {"L", repeat(475)}, {"LEFT", repeat(475)}, {"LET", plain(286)}, {"LOOK", plain(273)},
    {"MACSUB", plain(299)}, {"MENU", plain(47)}, {"MENUBRANCH", plain(274)},
    {"MENUCALL", plain(275)},
    {"NAME", plain(461)}, {"NAMEBOX", plain(960)}, {"NONFATAL", plain(985)},
    {"ONERROR", plain(283)}, {"OPEN", plain(293)},
    {"PANELOFF", plain(258)}, {"PANELON", plain(259)}, {"PAUSE", plain(943)},
    {"PAUSEPG", plain(914)}, {"PGDN", repeat(481)}, {"PGUP", repeat(473)},
    {"POPUPMENU", plain(961)}, {"PRODUCT", plain(986)}, {"PULLDOWNMENU", plain(962)},
    {"PUT", plain(287)},
    {"QUERY", repeat(465)}, {"QUIT", plain(266)},
    {"R", repeat(477)}, {"READ", plain(294)}, {"READLN", plain(295)}, {"RECALC", plain(288)},
    {"RECALCCOL", plain(289)}, {"REDISPLAY", plain(987)}, {"RESTART", plain(268)},
    {"RESTOREPOS", plain(950)}, {"RESTRICT", plain(933)}, {"RET", repeat(13)},
    {"RETURN", plain(267)}, {"RIGHT", repeat(477)}, {"RINGMENU", plain(963)},
    {"SAVEOVROFF", plain(908)}, {"SAVEOVRON", plain(907)}, {"SAVEPOS", plain(951)},
    {"SETBORDER", plain(930)}, {"SETBOTLINE", plain(931)}, {"SETBOTLINEALT", plain(945)},
    {"SETBOTLINECTRL", plain(946)}, {"SETBOTLINESHIFT", plain(944)}, {"SETKEY", plain(964)},
    {"SETPOS", plain(296)}, {"SETTITLE", plain(913)}, {"SFDO", plain(924)}, {"SFOFF", plain(920)},
    {"SFON", plain(916)}, {"SLASHOFF", plain(905)}, {"SLASHON", plain(904)}, {"SYSTEM", plain(948)},
    {"TAB", repeat(9)}, {"TABLE", plain(466)}, {"TEMPLATETABLE", plain(965)},
    {"U", repeat(472)}, {"UP", repeat(472)},
    {"VERSION", plain(988)},
    {"WAIT", plain(276)}, {"WINDOW", plain(464)}, {"WINDOWSOFF", plain(256)},
    {"WINDOWSON", plain(257)}, {"WKTCOMPATIBLEOFF", plain(935)}, {"WKTCOMPATIBLEON", plain(934)},
    {"WRITE", plain(297)}, {"WRITELN", plain(298)},
};

namespace {

struct RegisteredKeyword {
  // Two bytes larger than the longest name `registerKeyword` accepts (14), so a terminator always
  // fits and `strlen` and `strcmp` can rely on it.
  char name[kMaxKeywordName];   // upper case, zero-terminated
  KeywordCallback callback;
  uint16_t word;                // code * 2; never repeatable
};

// Records stay in order of registration, and a record's index determines its code (301 + index).
// Sorting or removing single entries would therefore change codes already handed out.
struct KeywordRegistry {
  RegisteredKeyword entry[kMaxRegisteredKeywords];
  int count = 0;
};
KeywordRegistry registry;

// Unsigned bytes left to right; a name sorts before any longer name it begins.
int compareName(std::string_view a, const char* b) {
  size_t lengthB = std::strlen(b);
  size_t common = a.size() < lengthB ? a.size() : lengthB;
  // The guard keeps `memcmp` away from an empty view, whose data pointer may be null.
  int byBytes = common == 0 ? 0 : std::memcmp(a.data(), b, common);
  if (byBytes != 0) return byBytes;
  if (a.size() == lengthB) return 0;
  // Reached when one name begins the other: "BREAK" against "BREAKOFF" agrees over 5 bytes and
  // gives -1, so the shorter name sorts first.
  return a.size() < lengthB ? -1 : 1;
}

// The index of `name` among `count` entries sorted by name, or -1.
template <typename Entry>
int searchByName(const Entry* entries, int count, std::string_view name) {
  int low = 0;
  int high = count - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int order = compareName(name, entries[middle].name);
    if (order == 0) return middle;
    // The middle entry has been compared already, so both branches step past it; that shrinks the
    // interval on every pass and ends the loop.
    if (order < 0) high = middle - 1; else low = middle + 1;
  }
  return -1;
}

// Word 17 splits into code 8, repeatable; word 924 into code 462, not repeatable.
KeywordHit hitOf(uint16_t word) { return KeywordHit{word >> 1, (word & 1) != 0}; }

std::string braced(const char* name) { return std::string("{") + name + "}"; }

}  // namespace

KeywordHit lookupKeyword(std::string_view name) {
  // Searching here first lets a registered name take precedence over a standard keyword of the
  // same spelling; registration does not check the constant table for clashes.
  int found = searchByName(registry.entry, registry.count, name);
  if (found >= 0) return hitOf(registry.entry[found].word);
  found = searchByName(keywordTable, kKeywordCount, name);
  if (found >= 0) return hitOf(keywordTable[found].word);
  // The default hit has code 0, which no entry of either table carries, so callers can take 0 as
  // "not found".
  return KeywordHit{};
}

// Scans linearly because both tables are ordered for lookup by name, not by code. The first match
// wins: 8 gives "{BACKSPACE}" rather than "{BS}", and 480 gives "{D}" rather than "{DOWN}".
std::string keywordText(int code) {
  for (int i = 0; i < registry.count; ++i)
    if (registry.entry[i].word >> 1 == code) return braced(registry.entry[i].name);
  for (const KeywordEntry& entry : keywordTable)
    if (entry.word >> 1 == code) return braced(entry.name);
  // Keywords have been tried by now, so 47 has already become "{MENU}" and never comes out as "/".
  // A code such as 65 gives "A"; 300 has neither form and gives the empty string.
  if (code >= 1 && code <= 255) return std::string(1, static_cast<char>(code));
  return std::string();
}

// Every refusal returns before the registry is touched, so a failed call leaves the count and the
// next code unchanged.
int registerKeyword(std::string_view name, KeywordCallback callback) {
  if (registry.count >= kMaxRegisteredKeywords || callback == nullptr) return 0;
  if (name.empty() || name.size() > kMaxRegisteredName) return 0;
  // Zero-filled so that the copied name is terminated whatever its length.
  char upper[kMaxKeywordName] = {};
  for (size_t i = 0; i < name.size(); ++i) {
    char ch = name[i];
    if (ch == '\0') return 0;   // would cut the stored name short
    // Folds only a to z, independent of the locale; other bytes are stored as given. Lookup
    // compares exact bytes and expects upper case, so a name left in lower case would not be
    // found.
    upper[i] = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
  }
  // Checked one by one: an application that broke the ascending order
  // must still not get the same name twice.
  for (int i = 0; i < registry.count; ++i)
    if (std::strcmp(registry.entry[i].name, upper) == 0) return 0;
  // Taken before the count goes up: the first keyword gets 301, the third 303 and the fiftieth
  // 350, which stays below the extended keys at 400.
  int code = kFirstRegisteredCode + registry.count;
  RegisteredKeyword& record = registry.entry[registry.count++];
  std::memcpy(record.name, upper, sizeof upper);
  record.callback = callback;
  record.word = plain(code);
  return code;
}

KeywordCallback registeredKeywordCallback(int code) {
  // Reverses the numbering of `registerKeyword`: 303 leads to index 2. Codes below 301 or beyond
  // the current count give null, so a caller may pass any code.
  int index = code - kFirstRegisteredCode;
  if (index < 0 || index >= registry.count) return nullptr;
  return registry.entry[index].callback;
}

// Only the count is reset; old records become unreachable and are overwritten later. Numbering
// starts again at 301, so a code kept from before may then belong to another callback.
void clearKeywordRegistrations() { registry.count = 0; }

int registeredKeywordCount() { return registry.count; }

// Puts the clearing function into the add-in side's function pointer, so this module's registry
// can be emptied from there without a direct call to it.
void installKeywordRegistry() { clearRegisteredKeywords = clearKeywordRegistrations; }
