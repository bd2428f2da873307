// The loaded menu and dialog resource and the menu state walk.
#include "menus/resource.h"

#include <algorithm>
#include <cstring>

// Turns the raw records and text pool of a loaded file into one linked structure and offers the
// lookups and walks made on it. resolveMenuResource builds a local copy, checks the links and text
// offsets, then the shape of the tree, and hands the result over only if all of that holds.
// Lookups start from the root's first child and go on by record index. Reading and writing the
// menu state share menuStateWalk, whose order alone ties a state byte to its record.
MenuResource menuResource;

namespace {

constexpr char kOkText[] = "   OK   ";
constexpr char kCancelText[] = " CANCEL ";

int32_t appendText(std::vector<char>& pool, const char* text) {
  int32_t at = static_cast<int32_t>(pool.size());
  pool.insert(pool.end(), text, text + std::strlen(text) + 1);
  return at;
}

// From the root down, every sibling list ends (at "none" or at its first
// record again) and no record is reached twice: a loop of links would
// otherwise hold every walk of the tree for ever.
bool treeIsSound(const MenuResource& r, std::string* problem) {
  // Uses links as indices without a check, so it must run after they were range-checked, and it
  // needs at least one record. Records that cannot be reached from the root are not looked at.
  std::vector<bool> seen(r.items.size(), false);
  std::vector<int32_t> lists;   // first records of the lists still to walk
  if (r.items[0].firstChild != kNoRecord) lists.push_back(r.items[0].firstChild);
  seen[0] = true;
  while (!lists.empty()) {
    int32_t first = lists.back();
    lists.pop_back();
    for (int32_t at = first;;) {
      if (seen[static_cast<size_t>(at)]) {
        *problem = "menu record " + std::to_string(at) + " is reached twice: its links make a loop";
        return false;
      }
      seen[static_cast<size_t>(at)] = true;
      const MenuItem& item = r.items[static_cast<size_t>(at)];
      if (item.firstChild != kNoRecord) lists.push_back(item.firstChild);
      at = item.next;
      // Coming back to the first record closes a circular list and is sound: 3, 4, 3 passes, while
      // 3, 4, 5, 4 fails because 4 is already marked.
      if (at == kNoRecord || at == first) break;
    }
  }
  return true;
}

}  // namespace

bool resolveMenuResource(MenuResource* out, const uint8_t* records, size_t count, const uint8_t* pool,
                         size_t poolSize, std::string* problem) {
  if (count == 0 || count > kMaxMenuRecords) {
    *problem = "the resource has no root record";
    return false;
  }
  MenuResource r;
  r.pool.assign(pool, pool + poolSize);
  // menuText reads up to a zero byte, so the last text must end in one.
  if (!r.pool.empty() && r.pool.back() != 0) r.pool.push_back(0);
  const int32_t n = static_cast<int32_t>(count);
  const int32_t texts = static_cast<int32_t>(r.pool.size());
  // A link names a record of this resource or nothing.
  auto link = [&](int16_t value, bool zeroIsNone, int32_t* to) {
    // Zero means none only for a first child, as the root is no record's child; as a parent, 0 is
    // the root itself.
    if (value == -1 || (zeroIsNone && value == 0)) {
      *to = kNoRecord;
      return true;
    }
    if (value < 0 || value >= n) return false;
    *to = value;
    return true;
  };
  // A text is an offset into the pool; -1, and 0 of a resource without
  // texts, are none.
  auto text = [&](int16_t value, int32_t* to) {
    if (value == -1 || (value == 0 && texts == 0)) {
      *to = kNoText;
      return true;
    }
    if (value < 0 || value >= texts) return false;
    *to = value;
    return true;
  };

  r.items.resize(count);
  int32_t numbered = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* raw = records + i * kMenuRecordBytes;
    MenuRecordFields f = unpackMenuRecord(raw);
    MenuItem& item = r.items[i];
    std::memcpy(item.raw, raw, kMenuRecordBytes);
    item.type = f.type;
    item.showClass = f.showClass;
    item.siblingPos = f.siblingPos;
    item.value = f.value;
    item.callback = f.callback;
    item.charClass = f.charClass;
    item.x = f.x;
    item.y = f.y;
    item.width = f.width;
    item.height = f.height;
    if (!text(f.text, &item.text) || !text(f.text2, &item.text2)) {
      *problem = "menu record " + std::to_string(i) + " has a text past the end of the pool";
      return false;
    }
    if (item.text2 != kNoText && r.pool[static_cast<size_t>(item.text2)] == 0) item.text2 = kNoText;
    if (!link(f.firstChild, true, &item.firstChild) || !link(f.next, false, &item.next) ||
        !link(f.parent, false, &item.parent)) {
      *problem = "menu record " + std::to_string(i) + " links to a record that does not exist";
      return false;
    }
    // Items of types 0 and 1 take their place as their number (a command
    // item that names its own command is of type 10).
    item.itemNumber = (f.type == kItemOpensChild || f.type == kItemCommand) ? ++numbered : 0;
    if (item.itemNumber != 0) item.value = static_cast<int16_t>(item.itemNumber);
  }
  if (!treeIsSound(r, problem)) return false;
  r.loadedRecords = r.items.size();
  // Added after the offsets were checked against the smaller pool, so no loaded record can name
  // these two texts.
  r.okText = appendText(r.pool, kOkText);
  r.cancelText = appendText(r.pool, kCancelText);
  r.loaded = true;
  *out = std::move(r);
  return true;
}

void releaseMenuResource() { menuResource = MenuResource{}; }

// The pool may move, so views taken from menuText end here, and text must not itself point into
// this pool. A zero byte inside text would end it early for menuText.
int32_t appendMenuText(MenuResource& resource, std::string_view text) {
  int32_t at = static_cast<int32_t>(resource.pool.size());
  resource.pool.insert(resource.pool.end(), text.begin(), text.end());
  resource.pool.push_back(0);
  return at;
}

std::vector<int32_t> siblingList(const MenuResource& resource, int32_t first) {
  std::vector<int32_t> out;
  for (int32_t at = first; at >= 0 && static_cast<size_t>(at) < resource.items.size();) {
    // Ends a list that loops without reaching its first record: 3, 4, 5, 4 gives 3, 4, 5.
    if (std::find(out.begin(), out.end(), at) != out.end()) break;
    out.push_back(at);
    at = resource.items[static_cast<size_t>(at)].next;
    if (at == first) break;
  }
  return out;
}

std::string_view menuText(const MenuResource& resource, int32_t offset) {
  if (offset < 0 || static_cast<size_t>(offset) >= resource.pool.size()) return {};
  return std::string_view(resource.pool.data() + offset);
}

int32_t mainMenuRecord(const MenuResource& resource) {
  return resource.items.empty() ? kNoRecord : resource.items[0].firstChild;
}

int32_t topMenuFirstItem(const MenuResource& resource) {
  int32_t main = mainMenuRecord(resource);
  return main == kNoRecord ? kNoRecord : resource.items[static_cast<size_t>(main)].firstChild;
}

int32_t findResource(const MenuResource& resource, std::string_view name) {
  int32_t first = mainMenuRecord(resource);
  for (int32_t at = first; at != kNoRecord;) {
    const MenuItem& item = resource.items[static_cast<size_t>(at)];
    // This is kNoRecord too when the named record has no children, so a caller cannot tell that
    // from a missing name.
    if (menuText(resource, item.text) == name) return item.firstChild;
    at = item.next;
    if (at == first) break;
  }
  return kNoRecord;
}

std::vector<int32_t> menuStateWalk(const MenuResource& resource) {
  std::vector<int32_t> walk;
  std::vector<bool> seen(resource.items.size(), false);
  // Pending records: the next sibling waits below the first child, so
  // children come before siblings.
  std::vector<int32_t> pending;
  int32_t start = topMenuFirstItem(resource);
  if (start != kNoRecord) pending.push_back(start);
  while (!pending.empty()) {
    int32_t at = pending.back();
    pending.pop_back();
    if (at < 0 || static_cast<size_t>(at) >= resource.items.size() || seen[static_cast<size_t>(at)]) continue;
    seen[static_cast<size_t>(at)] = true;
    const MenuItem& item = resource.items[static_cast<size_t>(at)];
    // Its links are not followed either. An item added by {APPMENU} stands at the end of its list
    // and leads to further added ones or back to the first, so no loaded sibling is missed.
    if (static_cast<size_t>(at) >= resource.loadedRecords) continue;
    // A record left out for its type still leads on to its children and its next sibling.
    if (item.type >= 0 && item.type < kFirstStaticType && item.type != kDialogButton) walk.push_back(at);
    if (item.next != kNoRecord) pending.push_back(item.next);
    // Pushed last, so taken first: A with the children C and D and the sibling B is walked as A,
    // C, D, B.
    if (item.firstChild != kNoRecord) pending.push_back(item.firstChild);
  }
  return walk;
}

void applyMenuState(MenuResource& resource, const uint8_t* state, size_t n) {
  std::vector<int32_t> walk = menuStateWalk(resource);
  for (size_t i = 0; i < walk.size() && i < n; ++i) {
    // Class 1 is the mark of {DELMENU}, so an item hidden that way shows again once the state is
    // applied: the bytes 0, 1, 2 become 0, 0, 2.
    uint8_t value = state[i];
    resource.items[static_cast<size_t>(walk[i])].showClass = value == 1 ? 0 : value;
  }
}

// Writes the classes as they stand, a 1 included; applyMenuState is the side that turns it into 0.
std::vector<uint8_t> menuStateBytes(const MenuResource& resource) {
  std::vector<uint8_t> out;
  for (int32_t at : menuStateWalk(resource)) out.push_back(resource.items[static_cast<size_t>(at)].showClass);
  return out;
}
