// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/common/backend_support.h"
#include "platform/window.h"

namespace platform {

// Any other kind keeps its text as typed. An empty port field becomes capitals, because it does
// not start with '/'.
bool TypedAsCapitals(ControlKind kind, std::u16string_view fieldText) {
  return kind == ControlKind::UpperCaseEdit ||
         (kind == ControlKind::PortNameEdit && !fieldText.starts_with(u'/'));
}

// Copies each argument into its field of a fresh setup. PlaceLabel and PlaceBorderedLabel pass
// only seven arguments, so fontPoints and color come from the declaration's defaults.
ControlSetup ControlAt(int number, ControlKind kind, int x, int y, int width, int height,
                       std::u16string_view text, int fontPoints, std::optional<Rgb> color) {
  ControlSetup setup;
  setup.number = number;
  setup.kind = kind;
  setup.x = x;
  setup.y = y;
  setup.width = width;
  setup.height = height;
  setup.text = text;
  setup.fontPoints = fontPoints;
  setup.color = color;
  return setup;
}

// Builds the setup and creates the control in the window in one call. PlaceBorderedLabel below
// differs only in the kind.
void PlaceLabel(int window, int number, int x, int y, int width, int height,
                std::u16string_view text) {
  CreateControl(window, ControlAt(number, ControlKind::Label, x, y, width, height, text));
}

void PlaceBorderedLabel(int window, int number, int x, int y, int width, int height,
                        std::u16string_view text) {
  CreateControl(window, ControlAt(number, ControlKind::BorderedLabel, x, y, width, height, text));
}

}  // namespace platform
