#pragma once
// Polled keyboard state on the program's own X connection.

#include <functional>
#include <optional>

namespace platform {

// Opens the keyboard connection; false when the X keyboard cannot be read.
// Escape is read only while the given window holds the input focus.
bool StartKeyboard(int mainWindow);
void StopKeyboard();

// One examination: whether Escape is down now. None when the keyboard cannot
// be read, the main window is not the active window or a popup is open.
std::optional<bool> SampleEscapeDown();

// The press that closed a modal box belongs to the box: until Escape is seen
// up again, it reads as up.
void ForgetEscapePress();

// Tests script the samples; an empty function restores the real keyboard.
void SetKeyboardSampler(std::function<std::optional<bool>()> sampler);

}  // namespace platform
