// The choice lists that the prompts build in their scratch store column
// (794, rows 1 upward): names put there as labels, ordered by the data
// sort's engine, read back and the column emptied again.
//
// Owns the scratch column while a list is sorted; nothing stays in it
// afterwards. The file selector (menus/fileselect.h) reaches this
// through its hook, which start-up fills.
#pragma once

#include <string>
#include <vector>

// The names in ascending order as the sort orders labels (letters without
// regard to case; names equal but for case in the order the sort gives).
// False, with the names as they were, when the store cannot hold them.
bool sortChoiceList(std::vector<std::string>& names);
