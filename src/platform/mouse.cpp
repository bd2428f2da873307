/*
 * Buffers mouse events between whoever queues them and whoever takes them, all in one record.
 * Queuing updates the held buttons at once, while the current event changes only when one is
 * taken, so the two can differ while events wait.
 */
#include "platform/mouse.h"

#include <deque>

namespace {

constexpr size_t kMaxQueued = 64;   // a flood of moves keeps only the newest

struct MouseStateRecord {
  bool present = false;
  std::deque<MouseEvent> queue;
  MouseEvent current;
  uint8_t held = 0;
  void (*poll)(int waitMs) = nullptr;
};
MouseStateRecord mouse;

}  // namespace

bool mousePresent() { return mouse.present; }
void setMousePresent(bool present) { mouse.present = present; }

// Merging applies only to neighbouring moves, so a press or release keeps its place between them.
void queueMouseEvent(const MouseEvent& event) {
  // Two moves in a row: only the later position matters.
  if (!mouse.queue.empty() && event.changed == 0 && mouse.queue.back().changed == 0)
    mouse.queue.back() = event;
  else
    mouse.queue.push_back(event);
  while (mouse.queue.size() > kMaxQueued) mouse.queue.pop_front();
  mouse.held = event.buttons;
}

bool mouseEventPending() { return mouse.present && !mouse.queue.empty(); }

// A null pointer still takes the event, which currentMouseEvent then gives.
bool takeMouseEvent(MouseEvent* event) {
  if (mouse.queue.empty()) return false;
  mouse.current = mouse.queue.front();
  mouse.queue.pop_front();
  if (event) *event = mouse.current;
  return true;
}

const MouseEvent& currentMouseEvent() { return mouse.current; }
uint8_t mouseButtonsHeld() { return mouse.held; }

void clearMouseEvents() {
  mouse.queue.clear();
  mouse.held = 0;
}

void pollMouse(int waitMs) {
  if (mouse.poll) mouse.poll(waitMs);
}
void setMousePoll(void (*poll)(int waitMs)) { mouse.poll = poll; }
