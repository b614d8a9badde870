// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the runs' words go on the main window: one table beside the main
// window's own (main_window.h). The text shown so far (12) and the counter
// (20) go where the window's build puts them.

#include <array>
#include <string_view>

namespace app {

enum class RunLabel {
  kTestRunning,        // "Testkörning pågår"
  kCountedRunning,     // "Nu körs n antal TX"
  kWaitingForStart,    // "Inväntar starttid"
  kPortStatus,         // the board's start and what kept key codes from it
  kSending,            // "Meddelande nr N sänds ut"
  kTransmissionPause,  // "Pause mellan utsändningarna"
  kCarrier,            // "Bärvåg i N millisekunder"
  kCarrierPause,       // "Paus mellan bärvåg och text"
  kRunEnd,             // "Klart", "Ej nycklad", "Delvis nycklad"
};

struct RunLabelPlace {
  RunLabel label;
  int number;
  int x, y, width, height;
};

inline constexpr std::array<RunLabelPlace, 9> kRunLabels{{
    {RunLabel::kTestRunning, 15, 255, 680, 200, 20},
    {RunLabel::kCountedRunning, 16, 385, 680, 200, 20},
    {RunLabel::kWaitingForStart, 9, 515, 680, 200, 20},
    {RunLabel::kPortStatus, 18, 460, 170, 760, 20},
    {RunLabel::kSending, 9, 390, 410, 200, 20},
    {RunLabel::kTransmissionPause, 9, 390, 380, 200, 20},
    {RunLabel::kCarrier, 10, 390, 320, 200, 20},
    {RunLabel::kCarrierPause, 10, 390, 350, 200, 20},
    {RunLabel::kRunEnd, 9, 390, 440, 200, 20},
}};

constexpr const RunLabelPlace& PlaceOf(RunLabel label) {
  for (const RunLabelPlace& place : kRunLabels)
    if (place.label == label) return place;
  return kRunLabels.front();
}

// Creates the label anew at its place with the text.
void ShowRunLabel(RunLabel label, std::u16string_view text);
// Creates the main window's control anew as its build does, with the text.
void ShowAsBuilt(int number, std::u16string_view text);

}  // namespace app
