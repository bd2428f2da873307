// The menus' worksheet rows through row insertion and deletion.
#include "menus/menurows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "macro/macrorows.h"
#include "menus/dialogvars.h"
#include "menus/keytables.h"
#include "menus/macromenus.h"
#include "screen/screencmds.h"
#include "store/model.h"

namespace {

constexpr size_t kMaxPoolBytes = 32767;   // the section header's word

bool isMacroItem(const MenuItem& item) { return item.type == kItemMacro; }

bool hasMacroCell(const MenuItem& item) { return item.charClass >= 1; }

// The cell an address text names; false for a range name or anything else.
bool addressIn(std::string_view text, CellAddress* at) {
  int flag = sharedErrorFlag;   // a text that is no address is no error here
  bool address = !text.empty() && parseAddress(text, true, at, true);
  sharedErrorFlag = flag;
  return address;
}

// The cell a control is bound to by its address, as it is now; false for a
// control without one (or bound by a name, or whose cell was deleted).
bool boundByAddress(const MenuResource& resource, const MenuItem& item, CellAddress* at) {
  if (dialogValueKind(item) == DialogValueKind::kNone || item.value < kFirstApplicationVariable ||
      item.value >= kDialogVariables || item.text2 == kNoText)
    return false;
  if (item.boundCellMoved) {
    *at = item.boundCell;
    return at->row >= 1;
  }
  return addressIn(menuText(resource, item.text2), at);
}

void followCells(bool inserted, int a, int b) {
  const size_t loaded = std::min(menuResource.loadedRecords, menuResource.items.size());
  for (size_t i = 0; i < menuResource.items.size(); ++i) {
    MenuItem& item = menuResource.items[i];
    if (isMacroItem(item)) {
      if (hasMacroCell(item)) item.charClass = static_cast<int16_t>(rowAfterRowEdit(item.charClass, inserted, a, b));
      continue;
    }
    CellAddress at{};
    if (i >= loaded || !boundByAddress(menuResource, item, &at)) continue;
    int row = rowAfterRowEdit(at.row, inserted, a, b);
    if (row == at.row) continue;
    item.boundCellMoved = true;
    item.boundCell = CellAddress{at.column, static_cast<int16_t>(row)};
  }
}

void follow(bool inserted, int a, int b) {
  if (a < 1 || b < a) return;
  followCells(inserted, a, b);
  tableFollowsRows(&keyTables.keyTableSet, &keyTables.keyTable, inserted, a, b);
  tableFollowsRows(&keyTables.drillTableSet, &keyTables.drillTable, inserted, a, b);
  tableFollowsRows(&screenCommandSettings.helpTableSet, &screenCommandSettings.helpTable, inserted, a, b);
  formsFollowRows(inserted, a, b);
  retainedMenusFollowRows(inserted, a, b);
}

// The text at a pool offset of the file's pool; "" outside it.
std::string_view poolText(const std::vector<uint8_t>& pool, int offset) {
  if (offset < 0 || static_cast<size_t>(offset) >= pool.size()) return {};
  const char* start = reinterpret_cast<const char*>(pool.data()) + offset;
  return std::string_view(start, strnlen(start, pool.size() - static_cast<size_t>(offset)));
}

// The offset of `text` added at the pool's end; false when the pool would
// outgrow its word.
bool addText(std::vector<uint8_t>* pool, std::string_view text, int16_t* offset) {
  if (pool->size() + text.size() + 1 > kMaxPoolBytes) return false;
  *offset = static_cast<int16_t>(pool->size());
  pool->insert(pool->end(), text.begin(), text.end());
  pool->push_back(0);
  return true;
}

}  // namespace

bool rangeFollowsRows(CellRange* range, bool inserted, int a, int b) {
  if (inserted) {
    adjustRangeForInsertedRows(*range, a, b);
    if (range->firstRow > kLastSheetRow) range->firstRow = kLastSheetRow;
    if (range->lastRow > kLastSheetRow) range->lastRow = kLastSheetRow;
    return true;
  }
  if (adjustRangeForDeletedRows(*range, a, b)) return true;
  *range = CellRange{};
  return false;
}

void tableFollowsRows(bool* set, CellRange* table, bool inserted, int a, int b) {
  if (*set && !rangeFollowsRows(table, inserted, a, b)) *set = false;
}

void menusFollowInsertedRows(int a, int b) { follow(true, a, b); }

void menusFollowDeletedRows(int a, int b) { follow(false, a, b); }

bool menuSectionFollows(const MenuResource& resource, std::vector<uint8_t>* records, std::vector<uint8_t>* pool) {
  const size_t count = std::min(records->size() / kMenuRecordBytes, resource.loadedRecords);
  bool changed = false;
  for (size_t i = 0; i < count; ++i) {
    const MenuItem& item = resource.items[i];
    uint8_t* bytes = records->data() + i * kMenuRecordBytes;
    MenuRecordFields f = unpackMenuRecord(bytes);
    if (f.type != item.type) continue;   // not the record the resource loaded
    if (isMacroItem(item)) {
      if (f.value == item.value && f.charClass == item.charClass) continue;
      f.value = item.value;
      f.charClass = item.charClass;
    } else if (item.boundCellMoved) {
      std::string now = item.boundCell.row >= 1 ? addressText(item.boundCell) : std::string();
      if (poolText(*pool, f.text2) == now || !addText(pool, now, &f.text2)) continue;
    } else {
      continue;
    }
    packMenuRecord(f, bytes);
    changed = true;
  }
  return changed;
}
