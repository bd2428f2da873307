// The application's menu and dialog resource as loaded: one plain record,
// `menuResource`.
//
// Owns the item records (24 bytes each in the file, kept as loaded beside
// their typed fields), the text pool with the two dialog button texts added
// at its end, and the menu state walk that the application file reads and
// writes back. The menu and dialog engine works on this record; the loader
// (startup/appfile) fills it. Uses codec/menurecord.h (and the store's
// CellAddress); touches nothing else.
//
// The records are unpacked with codec/menurecord.h. Links are record
// numbers in the file and stay record indices here; kNoRecord marks
// "none" (a first child of 0, a next of -1). Texts are offsets into the
// pool; kNoText marks "none" (an empty second text).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/menurecord.h"
#include "store/model.h"

constexpr int32_t kNoRecord = -1;
constexpr int32_t kNoText = -1;

struct MenuItem {
  uint8_t raw[kMenuRecordBytes];   // as loaded
  int16_t type;
  uint8_t showClass;               // visibility class; the menu state keeps it
  uint8_t siblingPos;              // 0 root, 1 first, 2 middle, 3 last
  int16_t value;                   // command number, variable index, ...
  int16_t callback;
  int16_t charClass;
  uint8_t x, y, width, height;
  int32_t text;                    // pool offset, or kNoText
  int32_t text2;                   // pool offset, or kNoText
  int32_t firstChild;              // record index, or kNoRecord
  int32_t next;
  int32_t parent;
  // Records of types 0 and 1 are numbered 1, 2, 3, ... in file order (the
  // help context of a menu item, and their `value`); 0 for every other
  // record. Type 10 keeps the command number of its `value`.
  int32_t itemNumber;
  // A dialog control bound to a cell by its address (its second text),
  // once inserted or deleted rows moved that cell: where the cell is now,
  // row 0 when it was deleted. The text stays as loaded.
  bool boundCellMoved = false;
  CellAddress boundCell{};
};

struct MenuResource {
  std::vector<MenuItem> items;     // record 0 is the root
  std::vector<char> pool;          // zero-terminated texts
  int32_t okText = kNoText;        // "   OK   ", added on load
  int32_t cancelText = kNoText;    // " CANCEL "
  bool loaded = false;
  // Records from this index on were added at run time ({APPMENU} items,
  // a macro menu on screen): the menu state leaves them out.
  size_t loadedRecords = 0;
};
extern MenuResource menuResource;

// Builds a resource from `count` records of 24 bytes and a pool of
// `poolSize` bytes. Links to records that do not exist, negative pool
// offsets other than "none", offsets past the pool and links that make a
// loop (a sibling list that does not come back to its first record or
// end, a record reached twice from the root) make the resource damaged:
// false with a short description, `out` unchanged. The pool is
// closed with a zero byte when its last text lacks one, then the button
// texts are appended.
bool resolveMenuResource(MenuResource* out, const uint8_t* records, size_t count, const uint8_t* pool,
                         size_t poolSize, std::string* problem);
// Forgets the resource (an application switch, the fatal exit).
void releaseMenuResource();

// A text added at the end of the pool (run-time items and hints); its offset.
int32_t appendMenuText(MenuResource& resource, std::string_view text);
// The records of the sibling list that starts at `first`, as far as its
// links go: to its first record again, to "none", or to where it would
// repeat.
std::vector<int32_t> siblingList(const MenuResource& resource, int32_t first);

// The text at a pool offset; "" for kNoText or an offset outside the pool.
std::string_view menuText(const MenuResource& resource, int32_t offset);
// The root's children are the top-level records: named containers whose
// children form a list. The first is the application's main menu (its
// children are the items of the top menu); built-in dialogs and menus
// ("VQ", the quit confirmation) are further top-level records, found by
// their text.
//
//   record 0 root ── main menu ── VQ ── ...      top-level records
//                       │          │
//                     items      its items
//
// Record 0's first child: the main menu's container; kNoRecord if none.
int32_t mainMenuRecord(const MenuResource& resource);
// The first item of the top menu; kNoRecord if none.
int32_t topMenuFirstItem(const MenuResource& resource);
// The first child of the top-level record whose text is `name`;
// kNoRecord when there is none.
int32_t findResource(const MenuResource& resource, std::string_view name);

// The menu state walk: from the top menu's first item, each record, then its
// children, then its next sibling; records of a type below 20 other than
// 8 take part, except records added at run time. Every record is visited
// once at most, so circular sibling lists and damaged links end the walk.
std::vector<int32_t> menuStateWalk(const MenuResource& resource);
// Byte i of the state goes into the i-th record of the walk as its
// visibility class; a 1 (hidden by a command) is stored as 0. Extra bytes
// are ignored; records past the end of the state keep their class.
void applyMenuState(MenuResource& resource, const uint8_t* state, size_t n);
// The current classes along the same walk, one byte each.
std::vector<uint8_t> menuStateBytes(const MenuResource& resource);
