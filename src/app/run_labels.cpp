// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/run_labels.h"

#include "app/main_window.h"
#include "platform/window.h"

#include <optional>

namespace app {

// Several labels share a control number at different places. For example, kSending and kRunEnd
// both use 9, so showing one creates control 9 again where the other was.
void ShowRunLabel(RunLabel label, std::u16string_view text) {
  const RunLabelPlace& place = PlaceOf(label);
  platform::CreateControl(
      kMainWindow, platform::ControlAt(place.number, platform::ControlKind::Label, place.x, place.y,
                                       place.width, place.height, text));
}

// Finds the first table row with this number. A number the table lacks, such as 17, shows nothing
// and does not abort.
void ShowAsBuilt(int number, std::u16string_view text) {
  for (const MainControl& row : kMainWindowControls) {
    if (row.number != number) continue;
    platform::CreateControl(
        kMainWindow,
        platform::ControlAt(row.number, row.kind, row.x, row.y, row.width, row.height, text,
                            row.fontPoints, row.grey ? std::optional(kGrey) : std::nullopt));
    // Stops after the first match; table numbers are unique.
    return;
  }
}

}  // namespace app
