// Critical errors: turns the errno of a failed call into the DOS answer.
// A disk or device fault shows its message through the installed handler
// and fails the call with code + 19 (the sharing case with 32); nothing is
// ever retried. Every other errno is an ordinary error of the caller.
#include "platform/critical.h"

#include <cerrno>

namespace {

CriticalErrorHandler installedHandler = nullptr;
bool criticalFlag = false;

// The handler's code for a fault, or -1 when the errno is no device fault.
int criticalCodeOf(int err) {
  if (err == EROFS) return kCriticalWriteProtect;
#ifdef ENOMEDIUM
  if (err == ENOMEDIUM) return kCriticalNotReady;
#endif
  if (err == ENXIO || err == ENODEV) return kCriticalNotReady;
  if (err == EIO) return kCriticalGeneral;
  // EAGAIN and EWOULDBLOCK are one value on Linux, two on some systems.
  if (err == EAGAIN || err == EWOULDBLOCK) return kCriticalSharing;
  return -1;
}

}  // namespace

void setCriticalErrorHandler(CriticalErrorHandler handler) { installedHandler = handler; }

int criticalErrorFromErrno(int err) {
  const int code = criticalCodeOf(err);
  if (code < 0) return 0;
  if (installedHandler != nullptr) installedHandler(code);
  criticalFlag = true;
  return code == kCriticalSharing ? kCriticalSharing : code + 19;
}

bool criticalErrorFlag() { return criticalFlag; }
void clearCriticalErrorFlag() { criticalFlag = false; }
