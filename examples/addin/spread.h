// An example add-in @function for an engine built with extension code:
// "@SPREAD"(value or range, ...) gives the largest number among its
// arguments, and the cells of its range arguments, minus the smallest.
// docs/addins.md explains it line by line.
#pragma once

// The name as the application declares it in its [addins] table.
constexpr const char* kSpreadName = "@SPREAD";

// The routine that serves the calls (reason 3, the function's number).
void spreadRoutine(int reason, int number);

// Attaches the routine to the declared name; gives the function number,
// or 0 when the application does not declare "@SPREAD".
int attachSpread();

// A routine slot body that attaches the add-in when the engine tells the
// slots that the application is loaded (request 1).
void spreadSlot(int request, int parameter);
