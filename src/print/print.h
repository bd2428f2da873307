// Printing: a worksheet range laid out as text pages and sent to a
// printer (through the print spooler), a serial line, a device or a print
// file, or handed as a job file to the external print manager program;
// and the print commands 5031 to 5038, 5104 to 5173 and 5275 to 5283.
//
// Owns `printState` (the line and page numbers that survive between
// commands, the chosen destination and what is open of it, the print
// dialog's display texts) and `printHooks`. Reads the cells through the
// store and their texts through the display formats (screen/format.h),
// the header and footer through the panel's text expansion; changes the
// print settings of the settings block (store/settings_print.h) and
// nothing else of the sheet. Asks for a print file with the file selector
// (menus/fileselect.h), draws the print manager's wait box on the window
// stack (menus/boxes.h), and gives the dialog engine the print dialog's
// variables and validations (menus/dialogvars.h, print/dialog.cpp). Talks
// to Linux only through platform/.
//
// Every failure of a destination shows message 29 and stops the print
// command that met it; the engine goes on. A print file or device stays
// open until the quit command (5144) or the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printer.h"
#include "store/model.h"

enum class PrintDestination : uint8_t { kNone, kParallel, kSerial, kDevice, kFile };

struct PrintState {
  int lineNumber = 1;   // the next line on the page, 1-based
  int pageNumber = 0;   // "#" of headers and footers; 0: no print command yet
  PrintDestination destination = PrintDestination::kNone;
  int parallelPort = 0;   // 0 or 1 for "LPT1:" and "LPT2:"
  PrinterPort port;       // the open serial line, device or print file
  // The print dialog's display texts.
  std::string printFileName;
  std::string borderColumnsText;
  std::string borderRowsText;
  // Set by a failure or a break: the running command sends nothing more.
  bool stopped = false;
  bool breakSeen = false;
};
extern PrintState printState;

// What printing needs from the layers above it; start-up fills these, and
// the defaults serve tests and a bare engine.
struct PrintHooks {
  // The message path; default: the panel's.
  void (*showMessage)(int number) = nullptr;
  // A message followed by ": " and a name; default: the panel's box.
  void (*showMessageWithName)(int number, const std::string& name) = nullptr;
  // The start directory and the application file (the job file's place
  // and name).
  std::string (*startDirectory)() = nullptr;
  std::string (*applicationPath)() = nullptr;
  // The name of a print file (message 38, default extension "PRN"); false
  // for Esc or an empty answer. Default: the file selector.
  bool (*chooseFileName)(std::string* name) = nullptr;
  // An existing file: may it be replaced? Start-up asks the replace
  // question (and carries out a replace or a backup). Default: yes (the
  // old contents stay until the print file is closed).
  bool (*mayReplace)(const std::string& path) = nullptr;
  // Shows message 233 and waits for Enter; default: the message box.
  void (*pauseForPage)() = nullptr;
  // Runs the print manager program with its arguments and gives its
  // result (tests look at the wait box meanwhile); default: the platform's
  // runProgramWithArguments.
  int (*runProgram)(const std::string& program, const std::vector<std::string>& arguments) = nullptr;
  // The path check of typed file names; default: any name without a zero
  // byte.
  bool (*pathValid)(const std::string& path) = nullptr;
  // Tests: every byte sent also goes here, and nothing to the destination
  // when `captureOnly`.
  std::string* capture = nullptr;
  bool captureOnly = false;
};
extern PrintHooks printHooks;

// Message numbers of printing.
constexpr int kMsgPrintDestination = 29;
constexpr int kMsgNoPrintRange = 220;
constexpr int kMsgMarginsTooLarge = 290;
constexpr int kMsgNoUart = 179;
constexpr int kMsgBadBaud = 171;
constexpr int kMsgPageWait = 233;

// The port table.
constexpr int kPortCount = 8;
extern const char* const kPortNames[kPortCount];

// Back to the state of a new run, the hooks empty; an open print file or
// spooler job is completed first.
void resetPrinting();
// Closes an open print file or device (its job completes); false with
// message 29 when it cannot.
bool closePrintDestination();
// The end of the run: an open print file is put in place and a spooler
// job completed, without messages. The engine's ending calls it before
// it closes its files; closePrintingAtExit registers it as an exit
// handler too (once), for every other way out.
void endPrinting();
void closePrintingAtExit();

// Destinations: the printer of the `port` setting, or a print file. A
// print file's name follows the name rules (upper case, ".PRN" when it
// has no "."; an existing file whose name matches without regard to case
// is the one replaced). False after a failure, shown as its message.
bool choosePrinter();
bool choosePrintFile(std::string_view name);
// The name rules of print files alone.
std::string printFileNameFor(std::string_view typed);
// The device of a serial port 1 or 2: $TALYX_COMn, else /dev/ttyS0 or 1.
std::string serialDevicePath(int port);
// The spooler queue of parallel printer 1..4: the setting, else
// $TALYX_LPTn, else "" (the spooler's default).
std::string spoolerQueue(int printer);

// The print work. Each gives false when it stopped (a failure or a break).
bool printGo();
bool printLine();
bool printPage();
// One line and its line end; `frame`: a line of the page frame, never
// doubled.
void sendLine(std::string_view text, bool frame = false);
// A setup string, expanded; `always`: also to a print file (the setup
// rows of a range).
void sendSetup(std::string_view text, bool always = false);
// "\ddd" escapes: the character of that decimal code.
std::string expandSetupString(std::string_view text);

// The print dialog's three checked fields. Border rows: a range text whose
// rows become those of the border rows (the text kept with column A in
// both corners); border columns the same with row 1. The print file name:
// upper-cased, ".PRN" when it has no ".", refused when the path check
// fails. Each gives false for a text it refuses (nothing changes).
bool setBorderRowsText(std::string_view typed);
bool setBorderColumnsText(std::string_view typed);
bool setPrintFileNameText(std::string_view typed);
// The checks alone: the file name as the dialog keeps it (the name part
// upper-cased, ".PRN" added; directories keep their case, as Linux names
// do), false when the path check fails; a border text read as a range and
// rebuilt with row 1 or column A, false when it does not read.
bool printFileNameText(std::string_view typed, std::string* name);
bool borderRangeText(std::string_view typed, bool rows, std::string* text, CellRange* read);
// A border range's text with column A (the rows) or row 1 (the columns),
// as the dialog and the border prompts keep it.
std::string borderText(const CellRange& r, bool rows);
// The print dialog: its variables (codec/printdialog.h) claimed from
// the dialog engine and its validations put into their numbers; false
// when the dialog engine refused one.
bool registerPrintDialog();

// The print manager.
// The job file as bytes.
std::vector<uint8_t> printJobBytes();
// "JOBNAME  /P:LPT1: /LAND /FIT": the command line without the program.
std::string printManagerCommandLine(const std::string& jobPath);
// The job file's path: the start directory and the application's name
// with the extension "kvt".
std::string printJobPath();
// Writes the job, runs the program, reports its result; false when it
// could not be done.
bool runPrintManager();
// The message of a print manager result and the name that follows it
// (number 0: none).
struct PrintManagerMessage {
  int number = 0;
  std::string name;
  bool withName = false;
};
PrintManagerMessage printManagerMessage(int result, const std::string& jobPath, const std::string& program);

// The print commands.
using PrintCommandHandler = int (*)();
// The handler of a print command code, nullptr for any other code.
PrintCommandHandler printCommandHandler(int code);
// Runs a print command; -1 for a code that is none.
int runPrintCommand(int code);
