// The menu commands of the fifth command group that are not print
// commands: number formats and label alignment of ranges and defaults,
// the default label prefix, iteration, sound, column widths, windows,
// the file lists, range names, the input range, input-cell and
// placeholder marks, and every graph option (type, option bits, ranges,
// resets, legends, titles, grid, scales, skip factor, the second set of
// ranges and their placements, named graphs, series styles).
//
// Owns the handlers with their registration table and the graph commands'
// memory of what was chosen last (the axis, the series, whether the whole
// second set was given). Asks through the screen's prompts, changes cells
// and styles through the store, windows through the layout, the graph
// settings through the current graph record.
#pragma once

// Fills the fifth group's slots of these commands (installBuiltInCommands
// calls it); false when an entry was refused.
bool registerMenuCommands();

