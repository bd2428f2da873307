// The file selector: asks for a file name on the control panel, with a
// list of the names that match a pattern to choose from. {GETFILE} and
// the engine's own file commands use it.
//
// The drives and directories of the user's machine are the Linux
// directory tree: a list shows the files of one directory that match the
// pattern, then its subdirectories (written "name/"), with "../" to go up
// (not at the root). Names keep their own case and match the pattern
// without regard to it; names that begin with "." are hidden, as Linux
// users expect, unless the pattern itself begins with ".". Directories come
// first, then the files, each in name order without regard to case (the
// order of `selectorHooks.sortNames`).
//
// Owns the selector's list while it is open (`SelectorList`, a model the
// tests drive without a screen) and its view: one line of four names of
// 16 columns on the panel's prompt line, the highlighted one in the
// pointer colour, or (F3, not with pull-down menus) the whole worksheet
// area full of such lines; a name longer than its column is cut, with ">"
// in its last position. A click on a name picks it. Reads the directory through platform/files.h and keys
// through the key fetch; draws on the panel's second line only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

constexpr size_t kSelectorPatternMax = 5;   // "*.DAT"
constexpr int kSelectorEntryMax = 64;       // the typed entry
constexpr int kSelectorNamesPerLine = 4;
constexpr int kSelectorColumnWidth = 16;

struct SelectorEntry {
  std::string name;      // as on disk
  bool isDirectory = false;
};

struct SelectorList {
  std::string directory;     // full path, ending in "/"
  std::string pattern;       // the name part: "*.DAT"
  std::vector<SelectorEntry> entries;
  int highlighted = 0;
};

// Orders a list's names as the engine's choice lists are ordered (the data
// sort's engine on the store's scratch column); start-up fills it. Without
// it, or when it fails, the names stay in the order the directory gave.
struct SelectorHooks {
  bool (*sortNames)(std::vector<std::string>& names) = nullptr;
};
extern SelectorHooks selectorHooks;

// Fills the list for a directory and a name pattern, the highlight on the
// first file; false (list empty) when the directory cannot be read or
// nothing is in it.
bool listDirectory(SelectorList& list, std::string_view directory, std::string_view pattern);

// The list's moves. Each gives false (and changes nothing) when refused:
// the caller beeps. Left wraps to the last name, Right (and Space) to the
// first; Up and Down move by `lines` lines of four and stop at the ends;
// Home and End go to the first and last name.
enum class SelectorMove : uint8_t { kLeft, kRight, kUp, kDown, kHome, kEnd };
bool moveInList(SelectorList& list, SelectorMove move, int lines = 1);
// Up a directory ("../" or Backspace); false at the root.
bool listParent(SelectorList& list);

// How a name shows in its column: cut with ">" when it is longer than the
// column leaves room for (one blank stays between names).
std::string shownName(const SelectorEntry& entry, int width = kSelectorColumnWidth - 1);

// What a typed entry means: a search pattern (a directory and a name
// pattern) when it has no name, or holds "*" or "?"; else a file name,
// made a full path with `extension` added when it has none.
struct SelectorEntryMeaning {
  bool isPattern = false;
  std::string directory;   // full, ending in "/" (patterns)
  std::string pattern;     // the name pattern (patterns)
  std::string path;        // the chosen file (names)
};
SelectorEntryMeaning readSelectorEntry(std::string_view entry, std::string_view defaultPattern);

// The whole selector: `pattern` is a default extension ("DAT") or a
// wildcard ("*.DAT"), `defaultName` the name offered first (none: the
// entry line starts empty). Gives true with the chosen full path, false
// when cancelled (Esc, a break, or no more keys).
bool selectFile(std::string_view pattern, std::string_view defaultName, std::string_view prompt,
                std::string* chosen);
