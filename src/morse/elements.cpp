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

// The pattern of every dot and dash. The sidetone starts before the key-down
// code and stops before the key-up code, so the operator hears exactly what
// the transmitter sends. An element without a sound system or image keys
// nothing at all.
void KeyElement(std::int64_t downMs, std::int64_t trailingMs) {
  if (!output::EnsureSoundSystem()) return;
  const std::optional<output::ToneImage> image = output::MakeToneImage(kSampleRate, keying.toneHz);
  if (!image) return;
  if (output::SidetoneHandle sound = output::StartSidetone(*image)) {
    output::SendKeyCode(keying.portName, output::kKeyDownCode);
    output::WaitMs(downMs);
    output::StopSidetone(std::move(sound));
    output::SendKeyCode(keying.portName, output::kKeyUpCode);
  }
  output::WaitMs(trailingMs);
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
  if (!output::EnsureSoundSystem()) return;
  const std::optional<output::ToneImage> image = output::MakeToneImage(kSampleRate, keying.toneHz);
  if (!image) return;
  if (output::SidetoneHandle sound = output::StartSidetone(*image)) {
    output::SendKeyCode(keying.portName, output::kKeyDownCode);
    output::WaitMs(keying.carrierMs);
    output::StopSidetone(std::move(sound));
    output::SendKeyCode(keying.portName, output::kKeyUpCode);
  }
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
