// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Escape, pressed and released while the main window is the active window.
// The X back end reads key events and also sees a press and release that
// both came between two examinations; the Windows back end polls the key's
// state; the tests script the states.

#include <functional>
#include <optional>

namespace platform {

// Opens the keyboard connection; false when the keyboard cannot be read.
// Escape is read only while the given window holds the input focus.
bool StartKeyboard(int mainWindow);
void StopKeyboard();

// One examination: whether Escape is down now. None when the keyboard cannot
// be read, the main window is not the active window or a popup is open. A
// release that came since the previous examination is not counted here.
std::optional<bool> SampleEscapeDown();

// The press that closed a modal box belongs to the box: until Escape is seen
// up again, it reads as up.
void ForgetEscapePress();

// True when Escape was down at the previous examination, wherever that was
// made (the idle loop, a dot, the scheduled run's wait), and is up now, or
// when it went down and up again since.
bool EscapeReleased();

// Tests script the samples; an empty function restores the real keyboard.
void SetKeyboardSampler(std::function<std::optional<bool>()> sampler);

}  // namespace platform
