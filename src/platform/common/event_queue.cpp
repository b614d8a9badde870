// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own event queue. The back ends' handlers only queue; the
// program's loop takes the events in the order they came.

#include "platform/common/backend_support.h"

#include <algorithm>
#include <deque>

namespace platform {
namespace {

std::deque<WindowEvent> events;
// The kind of key event queued last, in the back end's own terms.
int lastKeyType = 0;

}  // namespace

void QueueEvent(const WindowEvent& event) {
  events.push_back(event);
}

void QueueControlEvent(int window, int control, bool change) {
  QueueEvent({.window = window, .kind = EventKind::Control, .control = control, .change = change});
}

void QueueChooserPick(int window, int control, int index, int& seen) {
  const bool change = index != seen;
  seen = index;
  QueueControlEvent(window, control, change);
}

void QueueTimerEvent(int window) {
  for (const WindowEvent& event : events)
    if (event.kind == EventKind::Timer && event.window == window) return;
  QueueEvent({.window = window, .kind = EventKind::Timer});
}

void QueueKeyEvent(int window, int keyType) {
  // The back of the queue is always the event queued last, so its key type
  // is known.
  if (!events.empty() && events.back().kind == EventKind::Key && events.back().window == window &&
      lastKeyType == keyType)
    return;
  lastKeyType = keyType;
  QueueEvent({.window = window, .kind = EventKind::Key});
}

bool EventQueued() {
  return !events.empty();
}

std::optional<WindowEvent> TakeQueuedEvent() {
  if (events.empty()) return std::nullopt;
  WindowEvent event = events.front();
  events.pop_front();
  return event;
}

void DropEventsOf(int window) {
  std::erase_if(events, [window](const WindowEvent& event) { return event.window == window; });
}

void DropUserInputEvents() {
  std::erase_if(events, IsUserInputEvent);
}

void ClearEvents() {
  events.clear();
}

}  // namespace platform
