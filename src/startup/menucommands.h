// The menu commands of the fifth command group that are not print
// commands: number formats and label alignment of ranges and window
// defaults, the default label prefix, iteration, sound, the international
// settings and writing the settings back into the application, column
// widths, windows, the status box, the file lists and the list of linked
// files, importing text files, range names (defined, deleted, from labels,
// listed), reflowing labels, the input range, copying, transposing and
// moving ranges, searching and replacing in labels, input-cell and
// placeholder marks, and every graph option (type, option bits, ranges,
// resets, legends, titles, grid, scales, skip factor, the second set of
// ranges and their placements, named graphs, series styles).
//
// Owns the handlers with their registration table, the search's range and
// text, and the graph commands' memory of what was chosen last (the axis,
// the series, whether the whole second set was given, the graph's range).
// Asks through the screen's prompts and boxes, changes cells and styles
// through the store, windows through the layout, the graph settings
// through the current graph record, and the application file through its
// save.
#pragma once

// Fills the fifth group's slots of these commands (installBuiltInCommands
// calls it); false when an entry was refused.
bool registerMenuCommands();

