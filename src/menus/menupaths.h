// Command-menu items named by a path, and the macro commands that change
// the command menu through paths: {APPMENU}, {DELMENU}, {HINTTABLE}.
//
// Owns nothing of its own: application items are records appended to
// `menuResource` (from `appItemsFrom` on), hints are texts appended to its
// pool, and the descriptions a hint replaced are kept beside them.
//
// A path is a string of accelerator letters, one per level from the top
// menu down: "FS" is the item S in the menu of the item F of the top
// menu. At each level the first record with that accelerator is taken.
#pragma once

#include <cstdint>
#include <string_view>

// The record a path names; kNoRecord when it leads nowhere.
int32_t findItemPath(std::string_view path);

// Fills the command slots of {APPMENU}, {DELMENU} and {HINTTABLE}.
void installMenuPathCommands();

// Forgets the application items and the hints (a new resource).
void resetMenuPaths();
