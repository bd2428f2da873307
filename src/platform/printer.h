// Printer destinations on Linux: the print spooler (through its client
// program `lp`), a serial line (a terminal device set up with termios) and
// print files (written through the atomic save, platform/save.h).
//
// Owns each open destination's descriptor, the spooler client's process
// and the print file's save. Nothing here shows a message: every failure
// is a false result, and the caller reports it. Every wait is bounded, so
// a printer that never answers ends in a failure, never a hang.
//
// The spooler client is started with an argument vector (posix_spawnp),
// never through a shell: a queue name is one argument whatever it holds.
// Its job is complete when the client has read everything and exited with
// 0: that is when the spooler has accepted the job.
//
// A print file is one save of platform/save.h: its text goes to a
// temporary file beside it, and closing the file puts it in place in one
// step. Until then the file of that name keeps its old contents; a failed
// write (a full disk) removes the temporary file and leaves the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/save.h"

enum class PrinterKind : uint8_t { kNone, kSpooler, kSerial, kFile };

struct PrinterPort {
  PrinterKind kind = PrinterKind::kNone;
  int fd = -1;      // spooler: the pipe to the client; serial: the line
  int pid = -1;     // the spooler client
  SaveSet save;     // print file
  int saveIndex = -1;
  std::string name; // the queue, device or file as opened
};

// The serial line as the settings give it: the speed index 0..8 (110 to
// 19200 baud), the parity field (0 none, 8 odd, 24 even, 40 mark, 56
// space), the word-length field 0..3 (5 to 8 bits) and the stop-bit
// field (0 one, 4 two).
struct SerialLine {
  int baud = 7;
  int parity = 0;
  int wordLength = 3;
  int stopBits = 0;
};
constexpr int kSerialSpeeds[9] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200};

// Starts `lp` (or `client`) with "-d QUEUE" (none for an empty queue: the
// spooler's default) and "-s", reading the job from a pipe. False when the
// client cannot be started.
bool spoolerOpen(PrinterPort* port, std::string_view queue, std::string_view client = "lp");
// The termios control flags of the line: size, parity (mark and space as
// stick parity), stop bits, receiver on, modem lines ignored.
unsigned serialControlFlags(const SerialLine& line);
// Opens a terminal device and sets its line. False when the device cannot
// be opened or is no terminal, or the speed index is out of range.
bool serialOpen(PrinterPort* port, std::string_view device, const SerialLine& line);
// Starts the save of a print file. False when its directory cannot take it.
bool printFileOpen(PrinterPort* port, std::string_view path);

// Sends bytes. A serial line waits for the other end's readiness (CTS or
// DSR, where the device reports them) and honours XOFF/XON, each wait
// bounded as printerPolicy says. False on any failure: the destination is
// then closed without its job (a spooler's client is ended, a print file's
// save abandoned).
bool printerWrite(PrinterPort* port, const char* bytes, size_t count);
// Ends the destination: the spooler's client is waited for (bounded) and
// the result is whether it accepted the job; a print file is put in place.
bool printerClose(PrinterPort* port);
// Ends it without completing the job.
void printerAbandon(PrinterPort* port);
inline bool printerOpen(const PrinterPort& port) { return port.kind != PrinterKind::kNone; }

// The bounds of the waits: a serial wait polls `serialPolls` times, then
// pauses `pauseMs`, `serialRounds` rounds at most; the spooler's client
// gets `spoolerWaitMs` to read a write and to exit. Tests shorten them.
struct PrinterPolicy {
  int serialPolls = 1001;
  int serialRounds = 10;
  int pauseMs = 1000;
  int spoolerWaitMs = 30000;
};
extern PrinterPolicy printerPolicy;

// Test seam: the modem status of a serial line (TIOCMGET), replaced by
// tests to hold CTS and DSR low. Gives false when the device reports none.
extern bool (*serialModemStatus)(int fd, bool* ctsOrDsr);
