// The menus' worksheet rows through row insertion and deletion.
#include "menus/menurows.h"

#include <algorithm>
#include <cstring>

#include "menus/keytables.h"
#include "store/model.h"

namespace {

bool isMacroItem(const MenuItem& item) { return item.type == kItemMacro; }

bool hasMacroCell(const MenuItem& item) { return item.charClass >= 1; }

// A table that no longer has rows is no table.
void followTable(bool* set, CellRange* table, bool inserted, int a, int b) {
  if (!*set) return;
  if (inserted) {
    adjustRangeForInsertedRows(*table, a, b);
    if (table->firstRow > kLastSheetRow) table->firstRow = kLastSheetRow;
    if (table->lastRow > kLastSheetRow) table->lastRow = kLastSheetRow;
  } else if (!adjustRangeForDeletedRows(*table, a, b)) {
    *set = false;
    *table = CellRange{};
  }
}

void followTables(bool inserted, int a, int b) {
  followTable(&keyTables.keyTableSet, &keyTables.keyTable, inserted, a, b);
  followTable(&keyTables.drillTableSet, &keyTables.drillTable, inserted, a, b);
}

// A macro item's bytes with the column and row it has now.
void withCurrentCell(const MenuItem& item, uint8_t bytes[kMenuRecordBytes]) {
  MenuRecordFields f = unpackMenuRecord(bytes);
  f.value = item.value;
  f.charClass = item.charClass;
  packMenuRecord(f, bytes);
}

}  // namespace

void menusFollowInsertedRows(int a, int b) {
  if (a < 1 || b < a) return;
  const int n = b - a + 1;
  for (MenuItem& item : menuResource.items)
    if (isMacroItem(item) && hasMacroCell(item) && item.charClass >= a)
      item.charClass = static_cast<int16_t>(std::min(item.charClass + n, int(kLastSheetRow)));
  followTables(true, a, b);
}

void menusFollowDeletedRows(int a, int b) {
  if (a < 1 || b < a) return;
  const int n = b - a + 1;
  for (MenuItem& item : menuResource.items) {
    if (!isMacroItem(item) || !hasMacroCell(item) || item.charClass < a) continue;
    item.charClass = item.charClass <= b ? kNoMacroRow : static_cast<int16_t>(item.charClass - n);
  }
  followTables(false, a, b);
}

bool menuRecordsMoved(const MenuResource& resource) {
  size_t loaded = std::min(resource.loadedRecords, resource.items.size());
  for (size_t i = 0; i < loaded; ++i) {
    const MenuItem& item = resource.items[i];
    if (!isMacroItem(item)) continue;
    MenuRecordFields f = unpackMenuRecord(item.raw);
    if (f.value != item.value || f.charClass != item.charClass) return true;
  }
  return false;
}

std::vector<uint8_t> currentMenuRecordBytes(const MenuResource& resource) {
  size_t loaded = std::min(resource.loadedRecords, resource.items.size());
  std::vector<uint8_t> out(loaded * kMenuRecordBytes);
  for (size_t i = 0; i < loaded; ++i) {
    const MenuItem& item = resource.items[i];
    uint8_t* at = out.data() + i * kMenuRecordBytes;
    std::memcpy(at, item.raw, kMenuRecordBytes);
    if (isMacroItem(item)) withCurrentCell(item, at);
  }
  return out;
}

void noteMenuRecordsSaved(MenuResource& resource) {
  size_t loaded = std::min(resource.loadedRecords, resource.items.size());
  for (size_t i = 0; i < loaded; ++i) {
    MenuItem& item = resource.items[i];
    if (isMacroItem(item)) withCurrentCell(item, item.raw);
  }
}
