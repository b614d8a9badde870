// SPDX-License-Identifier: GPL-3.0-or-later
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "morse/run_observer.h"
#include "output/keying_port.h"
#include "output/sidetone.h"
#include "output/tone_image.h"
#include "output/wait.h"
#include "platform/unwind.h"

namespace morse {

namespace {

constexpr std::int64_t kSampleRate = 48000;

// The key-down half of every element. The sidetone starts before the key-down
// code and stops before the key-up code, so the operator hears exactly what
// the transmitter sends. Without a sound system or an image nothing is keyed
// and none is returned; otherwise the image goes back to the caller, which
// releases it after its trailing wait.
std::optional<output::ToneImage> KeyDown(const KeyingParameters& keying, std::int64_t downMs) {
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

void KeyElement(const KeyingParameters& keying, std::int64_t downMs, std::int64_t trailingMs) {
  if (const std::optional<output::ToneImage> image = KeyDown(keying, downMs))
    output::WaitMs(trailingMs);
}

}  // namespace

void SendDot(const KeyingParameters& keying, RunObserver& observer) {
  // The only place a transmission looks at Escape: the operator holds it
  // until a dot starts and lets go.
  if (observer.AbortRequested()) platform::RequestRebuild();
  KeyElement(keying, keying.dotDownMs, keying.elementGapMs);
}

void SendDash(const KeyingParameters& keying) {
  KeyElement(keying, keying.dashDownMs, keying.elementGapMs);
}

void SendCarrier(const KeyingParameters& keying, RunObserver& observer) {
  observer.CarrierStarted(keying.carrierMs);
  const std::optional<output::ToneImage> image = KeyDown(keying, keying.carrierMs);
  if (!image) return;  // the carrier's word stays and the pause is skipped
  observer.CarrierPauseStarted();
  output::WaitMs(keying.carrierPauseMs);
  observer.CarrierPauseEnded();
}

}  // namespace morse
