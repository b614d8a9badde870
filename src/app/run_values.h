// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A run's values from the main window's fields, by the fields' numbers: the
// window program reads the fields on screen, the beacon the values its
// settings file gives them. Free of the windows, so the beacon links it.

#include "morse/keying_parameters.h"
#include "settings/settings_file.h"

#include <functional>
#include <string>

namespace app {

// The fields a run reads at its start (tone, dot, text, carrier, the two
// pauses, the count), each through FieldNumber but the text; the port and
// the two minutes are left as they are.
void ReadFieldValues(morse::KeyingParameters& keying,
                     const std::function<std::u16string(int field)>& fieldText);

// The value the settings give the field (the window's build shows it there);
// empty for a field no setting fills.
std::u16string SettingOfField(const settings::SettingValues& values, int field);

// Every value as a main window built from these settings would give it to a
// run started at once: the fields, the port and the two minutes.
morse::KeyingParameters KeyingParametersFromSettings(const settings::SettingValues& values);

}  // namespace app
