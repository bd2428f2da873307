// The clock and the speaker.
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "platform/screen.h"

namespace {

// Intervals come from a steady clock and dates from the system clock; a tone is logged first, then
// passed to the display backend if it can beep, and waited out last if that is switched on.
const auto g_start = std::chrono::steady_clock::now();
SoundLog g_log;
bool g_waitForTones = false;

}  // namespace

uint32_t clockMillis() {
  auto elapsed = std::chrono::steady_clock::now() - g_start;
  // Wraps to 0 after 2^32 ms, about 49.7 days, so take differences in unsigned arithmetic.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

DateTime clockNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Integer division drops the last digit: 987 ms gives 98 hundredths.
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms / 10)};
}

double clockTimeOfDay() {
  DateTime d = clockNow();
  return d.hour * 3600.0 + d.minute * 60.0 + d.second + d.hundredths / 100.0;
}

void clockWait(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void soundTone(int hertz, int milliseconds) {
  ++g_log.tones;
  g_log.lastHertz = hertz;
  g_log.lastMilliseconds = milliseconds;
  const DisplayBackend* backend = screenBackend();
  if (backend && backend->beep) backend->beep(hertz, milliseconds);
  // Without the test for above 0, -1 would convert to 4294967295 ms and block the caller for
  // weeks.
  if (g_waitForTones && milliseconds > 0) clockWait(static_cast<uint32_t>(milliseconds));
}

void soundBeep() { soundTone(1400, 85); }

const SoundLog& soundLog() { return g_log; }
void soundLogReset() { g_log = SoundLog{}; }
void soundSetWaitForTones(bool wait) { g_waitForTones = wait; }
