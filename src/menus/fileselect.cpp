// The file selector: the list model, the entry's meaning, and the panel
// view with its keys.
#include "menus/fileselect.h"

#include <algorithm>
#include <cctype>

#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/entry.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"

namespace {

// Asks the user for a file by typing or by picking from a directory list. selectFile first offers
// a default name, if there is one, then loops: a typed line goes through readSelectorEntry, which
// yields either a path, ending the loop, or a directory and pattern, which listDirectory turns
// into a SelectorList for runList to show. The list can hand control back to the typed entry,
// together with the character that begins it. One SelectorList is refilled in place as the user
// moves between directories, and keys and drawing rely on its highlight being a valid index while
// it has entries.
constexpr char kCutMarker = '>';

bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

std::string withSlash(std::string directory) {
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

// Names with a leading dot stay out of the list unless the pattern itself begins with a dot. The
// test covers directories as well as files.
bool hidden(std::string_view name, std::string_view pattern) {
  return !name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.');
}

// "DAT" (or "WK?") is a default extension: its pattern is "*.DAT".
// Patterns with a dot stand as they are; nothing means every name.
std::string namePattern(std::string_view pattern) {
  // Applying this twice changes nothing more ("DAT" gives "*.DAT", which then stands), so a stored
  // list pattern can be passed to listDirectory again.
  if (pattern.empty() || pattern == "*") return "*";
  if (pattern.find('.') != std::string_view::npos) return std::string(pattern);
  return "*." + std::string(pattern);
}

// The extension a typed name without one gets from the pattern ("" when
// the pattern gives none, or a wildcard one).
std::string patternExtension(std::string_view pattern) {
  std::string full = namePattern(pattern);
  size_t dot = full.rfind('.');
  if (dot == std::string::npos) return {};
  std::string extension = full.substr(dot + 1);
  return hasWildcard(extension) ? std::string() : extension;
}

// The entries from `first` on, in the order of the hook's names.
void sortByName(std::vector<SelectorEntry>& entries, size_t first) {
  // `first` shields leading entries from the sort; listDirectory uses it to keep ".." at the top.
  if (selectorHooks.sortNames == nullptr || entries.size() <= first + 1) return;
  std::vector<std::string> names;
  for (size_t i = first; i < entries.size(); ++i) names.push_back(entries[i].name);
  // The hook works on a copy of the names, so when it fails the entries keep the order in which
  // they were found.
  if (!selectorHooks.sortNames(names)) return;
  // The hook returns bare names, so the kind is taken from one entry and given to the whole range;
  // the range must therefore hold only files or only directories. It is read before the resize
  // removes that entry.
  bool isDirectory = entries[first].isDirectory;
  entries.resize(first);
  for (std::string& name : names) entries.push_back(SelectorEntry{std::move(name), isDirectory});
}

}  // namespace

// sortByName accepts a null sortNames and then leaves the names unsorted.
SelectorHooks selectorHooks;

// Rebuilds the whole list and returns whether it has anything to show. On false the list has
// already lost its former contents and names the new directory.
bool listDirectory(SelectorList& list, std::string_view directory, std::string_view pattern) {
  list.directory = withSlash(fullPath(directory.empty() ? std::string_view(".") : directory));
  // `pattern` may be a view of list.pattern itself, as choose and listParent pass it. namePattern
  // builds its result before the assignment, but `pattern` must not be used after this line.
  list.pattern = namePattern(pattern);
  list.entries.clear();
  list.highlighted = 0;
  std::vector<SelectorEntry> directories, files;
  if (list.directory != "/") directories.push_back(SelectorEntry{"..", true});
  FileFind find;
  bool more = fileFindFirst(find, list.directory + "*", true);
  for (; more; more = fileFindNext(find)) {
    if (hidden(find.name, list.pattern)) continue;
    // Directories skip the pattern test, so the user can walk through them whatever files are
    // asked for.
    if (find.isDirectory) directories.push_back(SelectorEntry{find.name, true});
    else if (filePatternMatch(list.pattern, find.name)) files.push_back(SelectorEntry{find.name, false});
  }
  sortByName(directories, list.directory != "/" ? 1 : 0);
  sortByName(files, 0);
  list.entries = std::move(directories);
  // The files are copied, not moved, because the highlight below still needs their number.
  list.entries.insert(list.entries.end(), files.begin(), files.end());
  // A list with nothing but the way up has nothing to choose.
  bool onlyParent = list.entries.size() == 1 && list.entries[0].name == "..";
  if (onlyParent) list.entries.clear();
  // The highlight starts on the first file, when there is one.
  if (!files.empty()) list.highlighted = int(list.entries.size() - files.size());
  return !list.entries.empty();
}

// Left and Right wrap round at the ends. The other moves refuse a step out of range and leave the
// highlight where it was, so the caller can beep.
bool moveInList(SelectorList& list, SelectorMove move, int lines) {
  int count = int(list.entries.size());
  if (count == 0) return false;
  int at = list.highlighted;
  switch (move) {
    case SelectorMove::kLeft: at = at == 0 ? count - 1 : at - 1; break;
    case SelectorMove::kRight: at = at == count - 1 ? 0 : at + 1; break;
    case SelectorMove::kUp: at -= kSelectorNamesPerLine * lines; break;
    case SelectorMove::kDown: at += kSelectorNamesPerLine * lines; break;
    case SelectorMove::kHome: at = 0; break;
    case SelectorMove::kEnd: at = count - 1; break;
  }
  if (at < 0 || at >= count) return false;
  list.highlighted = at;
  return true;
}

// False means only that the root has no parent. The new list may still be empty when the result is
// true, so callers check its entries.
bool listParent(SelectorList& list) {
  if (list.directory == "/") return false;
  // The stored directory ends in a slash, which is cut off first so that pathDirectory drops the
  // last name and not just the slash.
  std::string parent(pathDirectory(list.directory.substr(0, list.directory.size() - 1)));
  listDirectory(list, parent.empty() ? "/" : parent, list.pattern);
  return true;
}

// The name is converted to CP437 before it is measured, since one byte there is one screen column
// while UTF-8 may use several. At width 8 "CUSTOMERS" becomes "CUSTOME>"; a directory cut this way
// loses its slash. `width` must be at least 1.
std::string shownName(const SelectorEntry& entry, int width) {
  std::string name = utf8ToCp437(entry.name) + (entry.isDirectory ? "/" : "");
  if (int(name.size()) <= width) return name;
  return name.substr(0, size_t(width - 1)) + kCutMarker;
}

SelectorEntryMeaning readSelectorEntry(std::string_view entry, std::string_view defaultPattern) {
  SelectorEntryMeaning meaning;
  std::string given(entry);
  std::string name(pathName(given));
  std::string directory(pathDirectory(given));
  bool isDirectory = !name.empty() && !hasWildcard(name) && directoryExists(given);
  // An entry asks for a list when it has no name part, has a wildcard in the name or names an
  // existing directory. Only the wildcard name serves as the pattern itself; the other two use the
  // default pattern.
  if (name.empty() || hasWildcard(name) || isDirectory) {
    meaning.isPattern = true;
    std::string where = isDirectory ? given : (directory.empty() ? std::string(".") : directory);
    meaning.directory = withSlash(fullPath(where));
    meaning.pattern = name.empty() || isDirectory ? namePattern(defaultPattern) : name;
    return meaning;
  }
  std::string path = fullPath(given);
  std::string extension = patternExtension(defaultPattern);
  // With the default pattern "DAT", "SALES" becomes "SALES.DAT"; with "WK?" it stays as typed,
  // because a wildcard extension cannot complete a name.
  if (pathExtension(path).empty() && !extension.empty()) path += "." + extension;
  std::string found = fileFindCaseless(path);
  // A path without a match is still returned, so the user can name a file that does not exist yet.
  meaning.path = found.empty() ? path : found;
  return meaning;
}

namespace {

int promptRow() { return screenLayout.panel.top + 1; }

void drawLine(std::string_view text, int highlightStart = -1, int highlightWidth = 0) {
  int row = promptRow();
  uint8_t panel = colourAttribute(kColourPanel);
  screenFill(ScreenRect{row, 0, row, kScreenColumns - 1}, ' ', panel);
  screenWrite(row, 0, text.substr(0, std::min(text.size(), size_t(kScreenColumns))), panel);
  if (highlightStart >= 0)
    screenSetAttributes(ScreenRect{row, highlightStart, row, highlightStart + highlightWidth - 1},
                        colourAttribute(kColourPointer));
  screenSetCursor(row, std::min(int(text.size()), kScreenColumns - 1));
}

// Where the list shows: the prompt line, or the worksheet area (F3).
struct ListView {
  bool fullScreen = false;
  int top() const { return fullScreen ? screenLayout.worksheet.top : promptRow(); }
  int lines() const { return fullScreen ? screenLayout.worksheet.bottom - screenLayout.worksheet.top + 1 : 1; }
};

// The first entry shown: the screenful that holds the highlighted one.
int firstShown(const SelectorList& list, const ListView& view) {
  // Integer division picks the page: if a screenful held 5 names, a highlight at 7 would give 7 /
  // 5 * 5 = 5. No scroll position needs storing, as it follows from the highlight.
  int perScreen = kSelectorNamesPerLine * view.lines();
  return list.highlighted / perScreen * perScreen;
}

// Needs a list with at least one entry, because the highlight is drawn without a check. Lines past
// the last entry are drawn blank.
void drawList(const SelectorList& list, const ListView& view) {
  if (view.fullScreen) {
    const ScreenRect& area = screenLayout.worksheet;
    screenFill(area, ' ', colourAttribute(kColourPanel));
  }
  int first = firstShown(list, view);
  for (int line = 0; line < view.lines(); ++line) {
    std::string text;
    int start = first + line * kSelectorNamesPerLine;
    for (int i = start; i < start + kSelectorNamesPerLine && i < int(list.entries.size()); ++i) {
      std::string name = shownName(list.entries[size_t(i)]);
      name.resize(size_t(kSelectorColumnWidth), ' ');
      text += name;
    }
    int row = view.top() + line;
    uint8_t panel = colourAttribute(kColourPanel);
    screenFill(ScreenRect{row, 0, row, kScreenColumns - 1}, ' ', panel);
    screenWrite(row, 0, text, panel);
  }
  int at = list.highlighted - first;
  int row = view.top() + at / kSelectorNamesPerLine;
  int column = at % kSelectorNamesPerLine * kSelectorColumnWidth;
  // The bar stops one column short of the slot's width, which leaves a gap before the next name.
  screenSetAttributes(ScreenRect{row, column, row, column + kSelectorColumnWidth - 2}, colourAttribute(kColourPointer));
  screenSetCursor(row, column);
  screenFlush();
}

// The entry under a click, or -1.
int entryAt(const SelectorList& list, const ListView& view, const PointerClick& click) {
  int line = click.row - view.top();
  int slot = click.column / kSelectorColumnWidth;
  if (line < 0 || line >= view.lines() || slot >= kSelectorNamesPerLine) return -1;
  int index = firstShown(list, view) + line * kSelectorNamesPerLine + slot;
  return index < int(list.entries.size()) ? index : -1;
}

// Leaving the full-screen list gives the worksheet back.
void leaveFullScreen(ListView& view) {
  if (!view.fullScreen) return;
  view.fullScreen = false;
  repaintAll();
}

// Esc is left out on purpose of this test's callers: in runList it returns to the typed entry, and
// only offerDefault treats it as a cancel.
bool isCancelKey(int key) {
  return key == kKeyBreakRequest || key == kKeyBreak || key == kKeyScriptEnd;
}

bool isCharacter(int key) { return key >= 32 && key <= 254; }

enum class ListEnd : uint8_t { kPicked, kToEntry, kCancelled };

// Enter, or a click, on the highlighted entry: a file is picked, a
// directory listed. False when the list has nothing left to show.
enum class Chosen : uint8_t { kFile, kListed, kEmpty };
Chosen choose(SelectorList& list, std::string* chosen) {
  // This must be a copy, because listing another directory clears the entries while the name is
  // still needed.
  const SelectorEntry e = list.entries[size_t(list.highlighted)];
  if (!e.isDirectory) {
    *chosen = list.directory + e.name;
    return Chosen::kFile;
  }
  if (e.name == "..") listParent(list);
  else if (!listDirectory(list, list.directory + e.name, list.pattern)) errorBeep();
  return list.entries.empty() ? Chosen::kEmpty : Chosen::kListed;
}

// The list's keys. kToEntry leaves `*firstKey` as the key that begins a
// new entry (0: none).
ListEnd runList(SelectorList& list, std::string* chosen, int* firstKey) {
  *firstKey = 0;
  ListView view;
  ListEnd end = ListEnd::kCancelled;
  for (bool done = false; !done;) {
    drawList(list, view);
    int key = nextKey();
    if (key == kKeyNone || key == kKeyDone) continue;
    if (isCancelKey(key)) break;
    bool moved = true;
    // In the one-line view a page is a single line, so PgUp and PgDn act like Up and Down there.
    int page = view.fullScreen ? view.lines() : 1;
    switch (key) {
      case kKeyLeft: moved = moveInList(list, SelectorMove::kLeft); break;
      case kKeyRight:
      case ' ': moved = moveInList(list, SelectorMove::kRight); break;
      case kKeyUp: moved = moveInList(list, SelectorMove::kUp); break;
      case kKeyDown: moved = moveInList(list, SelectorMove::kDown); break;
      case kKeyPgUp: moved = moveInList(list, SelectorMove::kUp, page); break;
      case kKeyPgDn: moved = moveInList(list, SelectorMove::kDown, page); break;
      case kKeyHome: moved = moveInList(list, SelectorMove::kHome); break;
      case kKeyEnd: moved = moveInList(list, SelectorMove::kEnd); break;
      case kKeyF3:
        // Pull-down menus keep the screen's first line: no full screen then.
        moved = !screenLayout.applicationScreen;
        if (moved && view.fullScreen) leaveFullScreen(view);
        else if (moved) view.fullScreen = true;
        break;
      case kKeyBackspace:
        // At the root listParent refuses and the key beeps. A parent with nothing to show sends
        // the user back to the typed entry.
        moved = listParent(list);
        if (moved && list.entries.empty()) {
          end = ListEnd::kToEntry;
          done = true;
        }
        break;
      case kKeyEsc:
        end = ListEnd::kToEntry;
        done = true;
        break;
      case kKeyMouse:
      case kKeyEnter: {
        if (key == kKeyMouse) {
          PointerClick click;
          // A failed read, another button or a click beside the names all give -1 and end in a
          // beep; a left click on a name highlights it and then acts as Enter.
          int at = readPointerClick(&click) && (click.buttons & kMouseLeftButton) ? entryAt(list, view, click) : -1;
          if (at < 0) {
            moved = false;
            break;
          }
          list.highlighted = at;
        }
        Chosen what = choose(list, chosen);
        if (what != Chosen::kListed) {
          end = what == Chosen::kFile ? ListEnd::kPicked : ListEnd::kToEntry;
          done = true;
        }
        break;
      }
      default:
        moved = false;
        // The blank never gets here, since it moves right above, so it cannot begin a new entry
        // from the list.
        if (isCharacter(key)) {
          *firstKey = key;
          end = ListEnd::kToEntry;
          done = true;
          moved = true;
        }
        break;
    }
    if (!moved) errorBeep();
  }
  leaveFullScreen(view);
  return end;
}

// The default offered before any entry: Enter takes it, a character
// begins a new entry, Esc cancels. 1 accepted, 0 cancelled, or the key.
int offerDefault(std::string_view prompt, std::string_view name) {
  // Only the shown text is converted to CP437; selectFile goes on with the name as it was given.
  std::string line = std::string(prompt) + " " + utf8ToCp437(name);
  for (;;) {
    drawLine(line);
    screenFlush();
    int key = nextKey();
    if (key == kKeyNone || key == kKeyDone) continue;
    if (key == kKeyEnter) return 1;
    if (key == kKeyEsc || isCancelKey(key)) return 0;
    // Characters start at 32, so a returned key cannot be mistaken for the answers 0 and 1.
    if (isCharacter(key)) return key;
    errorBeep();
  }
}

}  // namespace

// `*chosen` is written only when the result is true. The loops leave through the common end, which
// restores the mode and the panel, so an early return would skip both.
bool selectFile(std::string_view pattern, std::string_view defaultName, std::string_view prompt,
                std::string* chosen) {
  int previousMode = panelState.mode;
  setMode(kModeEdit);
  int firstKey = 0;
  bool picked = false;
  bool done = false;
  if (!defaultName.empty()) {
    int answer = offerDefault(prompt, defaultName);
    if (answer == 1) {
      SelectorEntryMeaning meaning = readSelectorEntry(defaultName, pattern);
      // A default that turns out to be a directory or a pattern is not picked; the user goes on to
      // the typed entry.
      if (!meaning.isPattern) {
        *chosen = meaning.path;
        picked = done = true;
      }
    } else if (answer == 0) {
      done = true;
    } else {
      firstKey = answer;
    }
  }
  while (!done) {
    EditRequest request;
    request.kind = EditKind::kAnswer;
    request.prompt = prompt;
    request.firstKey = firstKey;
    request.maxLength = kSelectorEntryMax;
    EditResult typed = editLineWith(request);
    // The key is used for one edit only. Without this, the retry after an empty listing would
    // begin with the same character again.
    firstKey = 0;
    if (!typed.accepted || breakRequest() == kBreakHandled) break;
    SelectorEntryMeaning meaning = readSelectorEntry(typed.text, pattern);
    if (!meaning.isPattern) {
      *chosen = meaning.path;
      picked = true;
      break;
    }
    SelectorList list;
    if (!listDirectory(list, meaning.directory, meaning.pattern)) {
      errorBeep();
      continue;
    }
    ListEnd end = runList(list, chosen, &firstKey);
    if (end == ListEnd::kPicked) picked = true;
    // Only kToEntry goes round again, with firstKey holding the character typed in the list, or 0
    // for an empty start.
    if (end != ListEnd::kToEntry) break;
  }
  setMode(previousMode);
  repaintPanel();
  return picked;
}
