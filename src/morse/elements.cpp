// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/tone_image.h"
#include "output/wait.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "platform/unwind.h"
#include "platform/window.h"

namespace morse {

namespace {

constexpr std::int64_t kSampleRate = 48000;

void PlaceLabel(int number, int x, int y, int width, int height, std::u16string_view text) {
  platform::PlaceLabel(platform::kMainWindow, number, x, y, width, height, text);
}

// The key-down half of every element. The sidetone starts before the key-down
// code and stops before the key-up code, so the operator hears exactly what
// the transmitter sends. Without a sound system or an image nothing is keyed
// and none is returned; otherwise the image goes back to the caller, which
// releases it after its trailing wait.
std::optional<output::ToneImage> KeyDown(std::int64_t downMs) {
  if (!output::EnsureSoundSystem()) return std::nullopt;
  std::optional<output::ToneImage> image = output::MakeToneImage(kSampleRate, keying.toneHz);
  if (!image) return std::nullopt;
  output::ReadyToKey(keying.portName);  // a line-keyed port's PTT, and its lead
  if (output::SidetoneHandle sound = output::StartSidetone(*image)) {
    output::SendKeyCode(keying.portName, output::kKeyDownCode);
    output::WaitKeyDownMs(downMs);
    output::StopSidetone(std::move(sound));
    output::SendKeyCode(keying.portName, output::kKeyUpCode);
  }
  return image;
}

void KeyElement(std::int64_t downMs, std::int64_t trailingMs) {
  if (const std::optional<output::ToneImage> image = KeyDown(downMs)) output::WaitMs(trailingMs);
}

}  // namespace

void SendDot() {
  // The only place a transmission looks at Escape: the operator holds it
  // until a dot starts and lets go.
  if (platform::EscapeReleased()) platform::RequestRebuild();
  KeyElement(keying.dotDownMs, keying.elementGapMs);
}

void SendDash() {
  KeyElement(keying.dashDownMs, keying.elementGapMs);
}

void SendCarrier() {
  PlaceLabel(10, 390, 320, 200, 20,
             u"Bärvåg i " + platform::DecimalText(keying.carrierMs) + u" millisekunder");
  const std::optional<output::ToneImage> image = KeyDown(keying.carrierMs);
  if (!image) return;  // the label keeps its text and the pause is skipped
  PlaceLabel(10, 390, 320, 200, 20, u"");
  PlaceLabel(10, 390, 350, 200, 20, u"Paus mellan bärvåg och text");
  output::WaitMs(keying.carrierPauseMs);
  PlaceLabel(10, 390, 350, 200, 20, u"");
}

void PumpDisplay() {
  // No separate drawing surface here: the pump is its event step alone, and
  // the event it takes is dropped.
  (void)platform::TakePendingEvent();
}

}  // namespace morse
