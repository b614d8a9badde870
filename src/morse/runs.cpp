#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "output/beeps.h"
#include "output/wait.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "platform/unwind.h"
#include "platform/window.h"

#include <limits>
#include <string_view>

namespace morse {

namespace {

// The wait for the start minute looks at Escape and the clock this often; a
// tighter loop would only burn a core.
constexpr std::int64_t kStartWaitPassMs = 20;

std::u16string CurrentMinuteStamp() {
  return platform::FormatMinuteStamp(platform::LocalNow());
}

void PlaceLabel(int number, int x, int y, int width, int height, std::u16string_view text) {
  platform::PlaceLabel(platform::kMainWindow, number, x, y, width, height, text);
}

void ShowRunCounter() {
  runCounterText = u' ' + platform::DecimalText(keying.messageNumber);
  platform::PlaceBorderedLabel(platform::kMainWindow, 20, 320, 440, 50, 20, runCounterText);
}

}  // namespace

bool SortsAfter(std::u16string_view a, std::u16string_view b) {
  return a.compare(b) > 0;
}

void ReadKeyingParameters() {
  keying.toneHz = FieldNumber(platform::ControlText(27));
  keying.dotMs = FieldNumber(platform::ControlText(29));
  keying.text = platform::ControlText(31);
  keying.carrierMs = FieldNumber(platform::ControlText(33));
  keying.carrierPauseMs = FieldNumber(platform::ControlText(35));
  keying.transmissionPauseMs = FieldNumber(platform::ControlText(37));
  keying.transmissionCount = FieldNumber(platform::ControlText(39));
}

void RunTest() {
  PlaceLabel(15, 255, 680, 200, 20, u"Testkörning pågår");
  ReadKeyingParameters();
  keying.messageNumber = 1;
  SendText();
  PlaceLabel(9, 390, 440, 200, 20, u"Klart");
  PlaceLabel(15, 255, 680, 200, 20, u" ");
}

void RunCounted() {
  PlaceLabel(16, 385, 680, 200, 20, u"Nu körs n antal TX");
  ReadKeyingParameters();
  for (keying.messageNumber = 1; keying.messageNumber <= keying.transmissionCount;
       ++keying.messageNumber) {
    PumpDisplay();
    SendText();
    ShowRunCounter();
    // The count cannot pass the largest number: stop before it would wrap.
    if (keying.messageNumber == std::numeric_limits<std::int64_t>::max()) break;
  }
  PlaceLabel(9, 390, 440, 200, 20, u"Klart");
  PlaceLabel(16, 385, 680, 200, 20, u" ");
}

void RunScheduled() {
  output::PlayBeeps({{800, 500}});
  ReadKeyingParameters();
  keying.messageNumber = 0;
  PlaceLabel(9, 515, 680, 200, 20, u"Inväntar starttid");
  for (;;) {
    if (platform::EscapeReleased()) platform::RequestRebuild();
    platform::RefreshClockLabel();
    if (!SortsAfter(keying.startStamp, CurrentMinuteStamp())) break;
    output::WaitMs(kStartWaitPassMs);
  }
  PlaceLabel(9, 515, 680, 200, 20, std::u16string(17, u' '));
  std::u16string stamp;
  do {
    stamp = CurrentMinuteStamp();
    PumpDisplay();
    SendText();
    ++keying.messageNumber;
    ShowRunCounter();
  } while (SortsAfter(keying.stopStamp, stamp));
  PlaceLabel(9, 390, 440, 200, 20, u"Klart");
}

}  // namespace morse
