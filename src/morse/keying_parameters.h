// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The values a run keys with. The window program reads them from the main
// window's fields when a run starts (the port and the two minutes from what
// the window build and the pick commands set); the beacon from its settings
// file. The run keeps its counter and element lengths in the record too,
// where the caller sees them once it ends.

#include "morse/slot_grid.h"

#include <cstdint>
#include <optional>
#include <string>

namespace morse {

struct KeyingParameters {
  std::int64_t toneHz = 0;
  std::int64_t dotMs = 0;
  std::u16string text;
  std::int64_t carrierMs = 0;
  std::int64_t carrierPauseMs = 0;
  std::int64_t transmissionPauseMs = 0;
  std::int64_t transmissionCount = 0;
  std::u16string portName;
  std::u16string startStamp;  // "%yyyy-%mm-%dd %hh:%ii"
  std::u16string stopStamp;
  std::int64_t messageNumber = 0;
  // The scheduled run's grid of the clock, from the command line; none: its
  // transmissions follow each other after the pause.
  std::optional<SlotSchedule> slots;

  // Derived from dotMs by SendText at the start of every transmission.
  std::int64_t dotDownMs = 0;
  std::int64_t dashDownMs = 0;
  std::int64_t elementGapMs = 0;
  std::int64_t characterGapMs = 0;
  std::int64_t wordGapMs = 0;
};

}  // namespace morse
