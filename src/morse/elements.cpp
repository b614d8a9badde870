#include "app/event_loop.h"
#include "app/main_window.h"
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/tone_image.h"
#include "output/wait.h"
#include "platform/window.h"

namespace morse {

namespace {

constexpr std::int64_t kSampleRate = 48000;

// The key-down half of every element. The sidetone starts before the key-down
// code and stops before the key-up code, so the operator hears exactly what
// the transmitter sends. Without a sound system or an image nothing is keyed
// and none is returned; otherwise the image goes back to the caller, which
// releases it after its trailing wait.
std::optional<output::ToneImage> KeyDown(std::int64_t downMs) {
  if (!output::EnsureSoundSystem()) return std::nullopt;
  std::optional<output::ToneImage> image = output::MakeToneImage(kSampleRate, keying.toneHz);
  if (!image) return std::nullopt;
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
  if (app::EscapeReleased()) app::RebuildMainWindow();
  KeyElement(keying.dotDownMs, keying.elementGapMs);
}

void SendDash() {
  KeyElement(keying.dashDownMs, keying.elementGapMs);
}

void SendCarrier() {
  app::PlaceLabel(10, 390, 320, 200, 20,
                  QStringLiteral("Bärvåg i ") + QString::number(keying.carrierMs) +
                      QStringLiteral(" millisekunder"));
  const std::optional<output::ToneImage> image = KeyDown(keying.carrierMs);
  if (!image) return;  // the label keeps its text and the pause is skipped
  app::PlaceLabel(10, 390, 320, 200, 20, QString());
  app::PlaceLabel(10, 390, 350, 200, 20, QStringLiteral("Paus mellan bärvåg och text"));
  output::WaitMs(keying.carrierPauseMs);
  app::PlaceLabel(10, 390, 350, 200, 20, QString());
}

void PumpDisplay() {
  // No separate drawing surface here: the pump is its event step alone, and
  // the event it takes is dropped.
  (void)platform::TakePendingEvent();
}

}  // namespace morse
