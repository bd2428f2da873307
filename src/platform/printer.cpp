// Printer destinations: lp through a pipe, termios serial lines, print
// files through the atomic save.
#include "platform/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

PrinterPolicy printerPolicy;

namespace {

// Either signal, CTS or DSR, counts as ready. False means that the lines could not be read, not
// that the printer is busy.
bool systemModemStatus(int fd, bool* ctsOrDsr) {
  int bits = 0;
  if (ioctl(fd, TIOCMGET, &bits) != 0) return false;
  *ctsOrDsr = (bits & (TIOCM_CTS | TIOCM_DSR)) != 0;
  return true;
}

void pauseMs(int ms) {
  if (ms <= 0) return;
  timespec t{ms / 1000, long(ms % 1000) * 1000000L};
  // nanosleep writes the time left back into t, so an interrupted pause resumes with the rest
  // instead of starting over.
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// The index must be 0 to 8, which serialOpen checks before calling; 7 gives B9600.
speed_t speedOf(int index) {
  constexpr speed_t kSpeeds[9] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600, B19200};
  return kSpeeds[index];
}

// Waits until the descriptor takes a write; false after `ms`.
bool waitWritable(int fd, int ms) {
  pollfd p{fd, POLLOUT, 0};
  for (;;) {
    int n = ::poll(&p, 1, ms);
    // With an error or hang-up, the descriptor counts as writable only if POLLOUT is set too; the
    // next write then reports the failure itself.
    if (n > 0) return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 || (p.revents & POLLOUT) != 0;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Writes all bytes to a descriptor that does not block, each wait bounded.
bool writeAll(int fd, const char* bytes, size_t count, int waitMs) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n > 0) {
      bytes += n;
      count -= size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    // The bound applies to each wait, not to the whole call: every write that makes progress earns
    // a full new wait.
    if (!waitWritable(fd, waitMs)) return false;
  }
  return true;
}

// A received XOFF holds the line until XON; other received bytes go.
bool honourFlowControl(int fd) {
  char c;
  // Need not outlive the call: true is returned only when no XOFF is in force, and otherwise the
  // write fails.
  bool held = false;
  for (int round = 0;;) {
    ssize_t n = ::read(fd, &c, 1);
    if (n == 1) {
      if (c == 19) held = true;
      else if (c == 17) held = false;
      continue;
    }
    if (!held) return true;
    // Nothing waiting while held: poll, then pause, as the readiness waits.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1) > 0) continue;
    // Rounds count over the whole call; bytes received in between do not start the count again.
    if (++round > printerPolicy.serialRounds) return false;
    pauseMs(printerPolicy.pauseMs);
  }
}

// Polls the signals serialPolls times in quick succession, then pauses, for up to serialRounds
// rounds, so a printer that stays busy fails the write instead of hanging it.
bool serialReady(int fd) {
  for (int round = 0; round < printerPolicy.serialRounds; ++round) {
    for (int i = 0; i < printerPolicy.serialPolls; ++i) {
      bool ready = false;
      if (!serialModemStatus(fd, &ready)) return true;   // a line without modem signals
      if (ready) return true;
    }
    pauseMs(printerPolicy.pauseMs);
  }
  return false;
}

// Sends one byte at a time, so that a dropped ready signal or an XOFF can stop the line before the
// next byte goes out.
bool serialWrite(PrinterPort* port, const char* bytes, size_t count) {
  int waitMs = printerPolicy.pauseMs * printerPolicy.serialRounds;
  for (size_t i = 0; i < count; ++i) {
    if (!serialReady(port->fd)) return false;
    if (!writeAll(port->fd, bytes + i, 1, waitMs)) return false;
    if (!honourFlowControl(port->fd)) return false;
  }
  return true;
}

// A client that exits early would otherwise end this process by SIGPIPE at the next write;
// ignored, the write fails with EPIPE and writeAll gives false. The setting holds for the whole
// process, so once is enough.
void ignorePipeSignal() {
  static bool done = false;
  if (done) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  done = true;
}

// Waits for the client; true when it exited with 0 within the bound.
bool reapClient(int pid) {
  int status = 0;
  for (int waited = 0;; waited += 10) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0 && errno != EINTR) return false;
    // Time is counted in steps of 10 ms: a bound of 25 kills the client at the fourth check, after
    // 30 ms of pauses. The blocking wait after the kill collects it, so no zombie stays behind.
    if (waited >= printerPolicy.spoolerWaitMs) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    pauseMs(10);
  }
}

// Forgets what the port holds without closing or ending it, so the descriptor, client and save
// must be dealt with first.
void resetPort(PrinterPort* port) {
  port->kind = PrinterKind::kNone;
  port->fd = -1;
  port->pid = -1;
  port->save = SaveSet{};
  port->saveIndex = -1;
  port->name.clear();
}

}  // namespace

// serialReady calls through this pointer, so another function can stand in for the real modem
// lines.
bool (*serialModemStatus)(int fd, bool* ctsOrDsr) = systemModemStatus;

bool spoolerOpen(PrinterPort* port, std::string_view queue, std::string_view client) {
  ignorePipeSignal();
  int pipeFds[2];
  // Close-on-exec keeps the client from inheriting the write end; if it held one, it would never
  // see the end of its input. The copy made on descriptor 0 stays open.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, reset;
  sigemptyset(&none);
  sigemptyset(&reset);
  // Ignored signals stay ignored across exec, so SIGPIPE must be set back to its default for the
  // client.
  sigaddset(&reset, SIGPIPE);
  sigaddset(&reset, SIGINT);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &reset);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> args{std::string(client)};
  if (!queue.empty()) {
    args.emplace_back("-d");
    args.emplace_back(queue);
  }
  args.emplace_back("-s");
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipeFds[0]);
  // posix_spawnp returns the error number itself. The read end is already closed here, so only the
  // write end is left to close.
  if (rc != 0) {
    ::close(pipeFds[1]);
    return false;
  }
  ::fcntl(pipeFds[1], F_SETFL, ::fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK);
  resetPort(port);
  port->kind = PrinterKind::kSpooler;
  port->fd = pipeFds[1];
  port->pid = pid;
  port->name = std::string(queue);
  return true;
}

unsigned serialControlFlags(const SerialLine& line) {
  constexpr tcflag_t kSizes[4] = {CS5, CS6, CS7, CS8};
  // CLOCAL keeps the line usable without a carrier signal. A wordLength of 3 with parity 24 and
  // stopBits 0 gives CS8, PARENB, CLOCAL and CREAD: 8 bits, even parity, one stop bit.
  tcflag_t flags = kSizes[line.wordLength & 3] | CLOCAL | CREAD;
  if (line.stopBits == 4) flags |= CSTOPB;
  switch (line.parity) {
    case 8: flags |= PARENB | PARODD; break;
    case 24: flags |= PARENB; break;
    // With CMSPAR the parity bit is constant: PARODD makes it mark, and without PARODD it is
    // space.
    case 40: flags |= PARENB | CMSPAR | PARODD; break;
    case 56: flags |= PARENB | CMSPAR; break;
    default: break;
  }
  return unsigned(flags);
}

bool serialOpen(PrinterPort* port, std::string_view device, const SerialLine& line) {
  if (line.baud < 0 || line.baud > 8) return false;
  std::string path(device);
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  termios t{};
  if (tcgetattr(fd, &t) != 0) {
    ::close(fd);
    return false;
  }
  // Raw mode also turns off the driver's own XON/XOFF handling, so those bytes reach
  // honourFlowControl.
  cfmakeraw(&t);
  // The old size bits must go first: cfmakeraw sets CS8, and CS7 merged into it would still read
  // as CS8.
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= tcflag_t(serialControlFlags(line));
  cfsetispeed(&t, speedOf(line.baud));
  cfsetospeed(&t, speedOf(line.baud));
  // A line that cannot take every part (a pseudo-terminal keeps 8 bits
  // without parity) still prints when it took the speed.
  termios taken{};
  if (tcsetattr(fd, TCSANOW, &t) != 0 && (tcgetattr(fd, &taken) != 0 || cfgetospeed(&taken) != speedOf(line.baud))) {
    ::close(fd);
    return false;
  }
  // What arrived before printing is no answer to it.
  tcflush(fd, TCIFLUSH);
  // The port changes only once the line is set up; each failure above leaves it as it was.
  resetPort(port);
  port->kind = PrinterKind::kSerial;
  port->fd = fd;
  port->name = path;
  return true;
}

bool printFileOpen(PrinterPort* port, std::string_view path) {
  SaveSet set;
  int index = saveSetAdd(&set, path);
  // A negative index means the path could not be added, and the port stays untouched.
  if (index < 0) return false;
  resetPort(port);
  port->kind = PrinterKind::kFile;
  port->save = std::move(set);
  port->saveIndex = index;
  port->name = std::string(path);
  return true;
}

// Any failure abandons the port and leaves it as kNone, so later writes fail at once.
bool printerWrite(PrinterPort* port, const char* bytes, size_t count) {
  bool ok = false;
  switch (port->kind) {
    case PrinterKind::kNone: return false;
    case PrinterKind::kSpooler: ok = writeAll(port->fd, bytes, count, printerPolicy.spoolerWaitMs); break;
    case PrinterKind::kSerial:
      // Bytes that arrived before this line are no answer to it.
      tcflush(port->fd, TCIFLUSH);
      ok = serialWrite(port, bytes, count);
      break;
    case PrinterKind::kFile:
      // An empty write succeeds without touching the save.
      ok = count == 0 || saveSetWrite(&port->save, port->saveIndex, bytes, count);
      if (!ok) resetPort(port);   // the save abandoned itself
      break;
  }
  if (!ok) printerAbandon(port);
  return ok;
}

bool printerClose(PrinterPort* port) {
  bool ok = true;
  switch (port->kind) {
    // A port that a failed write abandoned also closes with true, so the caller must keep the
    // result of printerWrite.
    case PrinterKind::kNone: return true;
    // Closing the pipe is the client's end of input; only then can it finish and be waited for.
    case PrinterKind::kSpooler:
      ::close(port->fd);
      ok = reapClient(port->pid);
      break;
    case PrinterKind::kSerial:
      // Waits until the queued bytes have been sent, before the descriptor is closed.
      tcdrain(port->fd);
      ::close(port->fd);
      break;
    // The print file counts as printed only if this commit succeeds.
    case PrinterKind::kFile: ok = saved(saveSetCommit(&port->save)); break;
  }
  resetPort(port);
  return ok;
}

void printerAbandon(PrinterPort* port) {
  switch (port->kind) {
    case PrinterKind::kNone: break;
    case PrinterKind::kSpooler:
      ::close(port->fd);
      ::kill(port->pid, SIGTERM);
      // Collects the client, and kills it outright if it outlives SIGTERM by spoolerWaitMs. The
      // result does not matter, as the job is given up.
      reapClient(port->pid);
      break;
    case PrinterKind::kSerial: ::close(port->fd); break;
    case PrinterKind::kFile: saveSetAbandon(&port->save); break;
  }
  resetPort(port);
}
