// The clock and the speaker: a millisecond clock, the date and time, tones.
//
// Owns the tone log. Tones go to the display backend (a terminal can only
// ring its bell); every tone is also counted, so that tests can assert an
// error beep without hearing one.
#pragma once

#include <cstdint>

// Milliseconds since the process started.
uint32_t clockMillis();

struct DateTime {
  int year, month, day;           // 1900.., 1..12, 1..31
  int hour, minute, second, hundredths;
};
DateTime clockNow();
// Seconds since midnight, with fractions, as the random seed wants it.
double clockTimeOfDay();

// Waits; the engine's waits (macros, tones, printer polls) use this.
void clockWait(uint32_t milliseconds);

// A tone; the error beep is 1400 Hz for 85 ms.
void soundTone(int hertz, int milliseconds);
void soundBeep();

struct SoundLog {
  int tones = 0;
  int lastHertz = 0;
  int lastMilliseconds = 0;
};
const SoundLog& soundLog();
void soundLogReset();
// Headless runs and tests do not wait out the length of a tone.
void soundSetWaitForTones(bool wait);
