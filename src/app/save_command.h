// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace app {

// "Spara/Uppdatera": stores the fifteen fields and rebuilds the main window
// from the file; when the file cannot be written, says so and keeps the
// window as it is.
void SaveSettings();

}  // namespace app
