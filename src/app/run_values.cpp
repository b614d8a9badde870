// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_values.h"

#include "morse/keying.h"

#include <array>
#include <cstdint>

namespace app {
namespace {

// Joins a main-window field number to the KeyingParameters member its value fills, through a
// pointer to member, so one loop fills all six numeric members.
struct NumberField {
  int field;
  std::int64_t morse::KeyingParameters::*value;
};
constexpr std::array<NumberField, 6> kNumberFields{{
    {27, &morse::KeyingParameters::toneHz},
    {29, &morse::KeyingParameters::dotMs},
    {33, &morse::KeyingParameters::carrierMs},
    {35, &morse::KeyingParameters::carrierPauseMs},
    {37, &morse::KeyingParameters::transmissionPauseMs},
    {39, &morse::KeyingParameters::transmissionCount},
}};
constexpr int kTextField = 31;
constexpr int kPortField = 24;
constexpr int kStartField = 42;
constexpr int kStopField = 45;

}  // namespace

void ReadFieldValues(morse::KeyingParameters& keying,
                     const std::function<std::u16string(int field)>& fieldText) {
  // Each numeric field's text goes through morse::FieldNumber before it is stored. The text field,
  // read next, is copied as it stands.
  for (const NumberField& number : kNumberFields)
    keying.*number.value = morse::FieldNumber(fieldText(number.field));
  keying.text = fieldText(kTextField);
}

std::u16string SettingOfField(const settings::SettingValues& values, int field) {
  // Scans the setting rows in order, and the first row whose field matches gives the value.
  for (int row = 0; row < settings::kSettingCount; ++row)
    if (settings::kSettingKeys[row].field == field) return values[row];
  return {};
}

morse::KeyingParameters KeyingParametersFromSettings(const settings::SettingValues& values) {
  morse::KeyingParameters keying;
  keying.portName = SettingOfField(values, kPortField);
  keying.startStamp = SettingOfField(values, kStartField);
  keying.stopStamp = SettingOfField(values, kStopField);
  // Reuses ReadFieldValues with the settings as the source, so the beacon and the window turn
  // field text into numbers the same way.
  ReadFieldValues(keying, [&values](int field) { return SettingOfField(values, field); });
  return keying;
}

}  // namespace app
