// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_labels.h"

#include "app/main_window.h"
#include "platform/window.h"

namespace app {

void ShowRunLabel(RunLabel label, std::u16string_view text) {
  const RunLabelPlace& place = PlaceOf(label);
  platform::CreateControl(
      kMainWindow, platform::ControlAt(place.number, platform::ControlKind::Label, place.x, place.y,
                                       place.width, place.height, text));
}

}  // namespace app
