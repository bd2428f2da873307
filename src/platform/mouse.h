// The mouse: events from the terminal's mouse reports (or from tests),
// queued until the key fetch hands them on as the mouse key code.
//
// Owns the event queue, whether a mouse is present, and the buttons held
// and position of the latest event. Screen positions are text columns and
// rows counted from 1, as the engine's mouse code counts them. The
// terminal backend queues events; nothing here draws or reads keys.
#pragma once

#include <cstdint>

#include "platform/keyboard.h"

enum MouseButton : uint8_t {
  kMouseLeft = 0x01,
  kMouseRight = 0x02,
  kMouseMiddle = 0x04,
};

struct MouseEvent {
  int column = 1;        // 1..80
  int row = 1;           // 1..screen rows
  uint8_t buttons = 0;   // held after the event
  uint8_t changed = 0;   // buttons pressed or released by it (0: a move)
  bool pressed = false;  // `changed` went down
};

// The keystroke a key source delivers to say "a mouse event was queued",
// so that a wait for a key ends for it. No key has this value.
constexpr BiosKey kMouseSignal = 0xFFFF;

bool mousePresent();
void setMousePresent(bool present);

void queueMouseEvent(const MouseEvent& event);
bool mouseEventPending();
// Takes the oldest event; false when none is queued.
bool takeMouseEvent(MouseEvent* event);
// The event taken last (what the key code 800 stands for).
const MouseEvent& currentMouseEvent();
// Buttons held and the position, as of the latest event queued or taken.
uint8_t mouseButtonsHeld();
void clearMouseEvents();
// Lets the key source read what the terminal has sent meanwhile, so that
// a loop that follows a held button sees the mouse move and the release;
// with nothing sent yet it waits up to `waitMs` for something to come.
void pollMouse(int waitMs = 0);
void setMousePoll(void (*poll)(int waitMs));
