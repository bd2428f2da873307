// The application's command menu: the main menu of the resource run by
// the menu engine, and the macro item it ends with started.
//
// Owns nothing of its own; reads `menuResource` and `menuSettings`,
// starts macros through the interpreter (macro/interp.h). Built-in
// commands reach their handlers through `menuHooks` (menus/engine.h).
#pragma once

// The menu key in READY mode (and {MENU} in macro text): runs the command
// menu; a chosen macro item starts its macro one level deeper, at its
// action cell. An application without a menu beeps, and so does the menu
// key typed while {SLASHOFF} is in force.
void runApplicationMenu();

// The dialog switches as built-in commands, with the signature of a
// command handler: 3050 and 3051 switch dialog boxes on and off, 3053 and
// 3052 the no-hint switch; every one goes back one level (1). Other
// numbers change nothing.
constexpr int kFirstDialogSwitchCommand = 3050;
constexpr int kLastDialogSwitchCommand = 3053;
int dialogSwitchCommand(int number);
