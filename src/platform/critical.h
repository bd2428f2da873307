// Critical errors: disk and device faults that DOS reported through its
// critical-error handler. Here they are the errno values of failed calls.
//
// Owns the handler hook and the critical-error flag. The files layer calls
// `criticalErrorFromErrno` for every failed call; a disk fault calls the
// installed handler (which shows a message box) and gives the DOS error
// code that the failing call reports. Other errors give 0 and no message.
#pragma once

#include <cstdint>

// The critical-error codes that the handler distinguishes.
enum CriticalCode : int {
  kCriticalWriteProtect = 0,
  kCriticalNotReady = 2,
  kCriticalGeneral = 12,
  kCriticalOutOfPaper = 9,
  kCriticalSharing = 32,   // stands for DOS 3's sharing violation
};

// The installed handler gets the code and shows its message; it may not
// use the file services.
using CriticalErrorHandler = void (*)(int code);
void setCriticalErrorHandler(CriticalErrorHandler handler);

// Classifies an errno value. Disk faults call the handler, set the flag and
// give the error code for the failing call (the sharing code 32, otherwise
// code + 19); every other errno gives 0.
int criticalErrorFromErrno(int err);

// Set after a handled critical error, cleared by the caller that looks.
bool criticalErrorFlag();
void clearCriticalErrorFlag();
