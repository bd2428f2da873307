// The command menu as an author writes it: a tree of items, turned into
// the 24-byte records and the text pool of the menu and dialog resource
// (codec/menurecord.h), and back.
//
// Owns nothing global; knows the names of the built-in commands the
// source may use instead of their numbers. The layout it writes:
//
//   record 0      the root; its first child is record 1
//   record 1      the main menu: the one top-level record, nameless, of
//                 type 0, its own sibling list; its first child is the
//                 first item of the top menu
//   records 2..   the items in the order they are written: each item, then
//                 the items of its menu, then its next sibling (the order
//                 of the menu state walk, so that state byte i belongs to
//                 record i + 2)
//   then          each named menu: its top-level record (named, type 0),
//                 then its items in the same order
//   pool          a zero byte first (the empty text that items without a
//                 help text point at), then each record's name and help
//                 text in record order, zero-terminated
//
// Sibling lists are circular through `next`; `siblingPos` marks the first
// (1), middle (2) and last (3) item, and a lone item is marked first. A
// top-menu item's parent is the main menu. Items that open a menu are of
// type 0, command items of type 10 (type 1 would be numbered by its place
// on load), macro items of type 2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/menurecord.h"

// Menus open one level per item, at most this many levels deep.
constexpr int kMaxMenuDepth = 12;
constexpr int kMenuNameMax = 80;     // a line of the ring menu
constexpr int kMenuHelpMax = 200;    // what a description keeps
// The handler tables of the built-in commands: 1000..5999.
constexpr int kFirstCommandNumber = 1000;
constexpr int kLastCommandNumber = 5999;

// kDialog: a dialog box opened from the menu (type 4), its controls in
// `items`; kControl: a control of a dialog, of `recordType`, with its
// children (a group's controls, a nested dialog) in `items`.
enum class MenuItemKind : uint8_t { kMenu, kCommand, kMacro, kDialog, kControl };

struct MenuTreeItem {
  std::string name;       // engine text, "&" before the accelerator
  std::string help;       // engine text; empty: none
  MenuItemKind kind = MenuItemKind::kCommand;
  int command = 0;        // kCommand
  int16_t macroColumn = 0, macroRow = 0;   // kMacro: the action cell
  uint8_t showClass = 0;  // visibility class 0..4
  uint8_t x = 0, y = 0, width = 0, height = 0;   // screen columns and rows, from 0
  std::vector<MenuTreeItem> items;          // kMenu, kDialog, kControl
  // kDialog and kControl: the record's fields as they stand.
  int16_t recordType = 0;                   // kControl
  int16_t value = 0;                        // the dialog variable
  int16_t callback = 0;                     // validation or custom routine
  int16_t charClass = 0;                    // text fields
};

// The source's words for the types of dialog controls ("radio" is 12);
// 0 and "" for what the table lacks. The custom controls of the engine
// have words of their own: "range", "real" and "integer" are type 19
// with the routine 0, 1 and 2.
struct ControlTypeWord {
  int16_t type;
  int16_t routine;   // -1: any
  const char* word;
};
const ControlTypeWord* controlTypeByWord(std::string_view word);
const ControlTypeWord* controlTypeOf(int16_t type, int16_t routine);
std::string controlTypeWords();
// Whether a control of this type edits a variable.
bool controlHasVariable(int16_t type);

// A menu the engine looks up by its name, beside the main menu: "VQ" is
// the quit confirmation that the quit command shows (its items answer
// with quit-yes, 1139, or quit-no, 1140).
struct NamedMenu {
  std::string name;
  std::vector<MenuTreeItem> items;
};

// The records and pool of a top menu. An empty menu gives no records and
// no pool (the builder then writes a bare root). False with a reason when
// the pool or the record count outgrows the resource's 16-bit offsets.
bool menuRecordsFromTree(const std::vector<MenuTreeItem>& top, std::vector<MenuRecordFields>* records,
                         std::vector<uint8_t>* pool, std::string* error);
// The same with named menus, written after the main menu's items, each
// named record followed by its items.
bool menuRecordsFromTree(const std::vector<MenuTreeItem>& top, const std::vector<NamedMenu>& named,
                         std::vector<MenuRecordFields>* records, std::vector<uint8_t>* pool, std::string* error);

// The tree that gives these records and this pool back exactly. False
// with a reason when none does (dialog records, another record order or
// pool layout, links this layout does not make). A bare root gives an
// empty tree.
bool menuTreeFromRecords(const std::vector<MenuRecordFields>& records, const std::vector<uint8_t>& pool,
                         std::vector<MenuTreeItem>* top, std::string* why);
// The same with the named menus.
bool menuTreeFromRecords(const std::vector<MenuRecordFields>& records, const std::vector<uint8_t>& pool,
                         std::vector<MenuTreeItem>* top, std::vector<NamedMenu>* named, std::string* why);

// The same for the records of an application the engine saved after rows
// moved the cells its items and controls name: each moved address is a
// new text at the pool's end (the old one left behind), a deleted one the
// empty text. The texts must read the same, wherever they lie.
bool menuTreeFromSavedRecords(const std::vector<MenuRecordFields>& records, const std::vector<uint8_t>& pool,
                              std::vector<MenuTreeItem>* top, std::vector<NamedMenu>* named, std::string* why);

// The source's names of built-in commands ("quit" is 1138): 0 for a name
// the table lacks; "" for a number without a name.
int builtinCommandNumber(std::string_view name);
std::string_view builtinCommandName(int number);
// All names, for error messages.
std::string builtinCommandNames();
