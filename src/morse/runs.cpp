#include "app/event_loop.h"
#include "app/main_window.h"
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "output/beeps.h"
#include "output/wait.h"
#include "platform/clock.h"
#include "platform/window.h"

#include <limits>
#include <string_view>

namespace morse {

namespace {

// The wait for the start minute looks at Escape and the clock this often; a
// tighter loop would only burn a core.
constexpr std::int64_t kStartWaitPassMs = 20;

QString CurrentMinuteStamp() {
  return platform::FormatMinuteStamp(platform::LocalNow());
}

}  // namespace

bool SortsAfter(const QString& a, const QString& b) {
  const std::u16string_view left(reinterpret_cast<const char16_t*>(a.utf16()), a.size());
  const std::u16string_view right(reinterpret_cast<const char16_t*>(b.utf16()), b.size());
  return left.compare(right) > 0;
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
  app::PlaceLabel(15, 255, 680, 200, 20, QStringLiteral("Testkörning pågår"));
  ReadKeyingParameters();
  keying.messageNumber = 1;
  SendText();
  app::PlaceLabel(9, 390, 440, 200, 20, QStringLiteral("Klart"));
  app::PlaceLabel(15, 255, 680, 200, 20, QStringLiteral(" "));
}

void RunCounted() {
  app::PlaceLabel(16, 385, 680, 200, 20, QStringLiteral("Nu körs n antal TX"));
  ReadKeyingParameters();
  for (keying.messageNumber = 1; keying.messageNumber <= keying.transmissionCount;
       ++keying.messageNumber) {
    PumpDisplay();
    SendText();
    runCounterText = u' ' + QString::number(keying.messageNumber);
    app::PlaceBorderedLabel(20, 320, 440, 50, 20, runCounterText);
    // The count cannot pass the largest number: stop before it would wrap.
    if (keying.messageNumber == std::numeric_limits<std::int64_t>::max()) break;
  }
  app::PlaceLabel(9, 390, 440, 200, 20, QStringLiteral("Klart"));
  app::PlaceLabel(16, 385, 680, 200, 20, QStringLiteral(" "));
}

void RunScheduled() {
  output::PlayBeeps({{800, 500}});
  ReadKeyingParameters();
  keying.messageNumber = 0;
  app::PlaceLabel(9, 515, 680, 200, 20, QStringLiteral("Inväntar starttid"));
  for (;;) {
    if (app::EscapeReleased()) app::RebuildMainWindow();
    app::RefreshClock();
    if (!SortsAfter(keying.startStamp, CurrentMinuteStamp())) break;
    output::WaitMs(kStartWaitPassMs);
  }
  app::PlaceLabel(9, 515, 680, 200, 20, QString(17, u' '));
  QString stamp;
  do {
    stamp = CurrentMinuteStamp();
    PumpDisplay();
    SendText();
    ++keying.messageNumber;
    runCounterText = u' ' + QString::number(keying.messageNumber);
    app::PlaceBorderedLabel(20, 320, 440, 50, 20, runCounterText);
  } while (SortsAfter(keying.stopStamp, stamp));
  app::PlaceLabel(9, 390, 440, 200, 20, QStringLiteral("Klart"));
}

}  // namespace morse
