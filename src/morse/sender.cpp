#include "app/main_window.h"
#include "morse/keying.h"
#include "morse/keying_parameters.h"
#include "morse/morse_table.h"
#include "output/wait.h"

#include <limits>

namespace morse {

namespace {

// A dot length read from "NaN" is the most negative number; its multiples
// saturate instead of overflowing, and a negative wait waits nothing.
std::int64_t Times(std::int64_t factor, std::int64_t ms) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(factor, ms, &product))
    return ms < 0 ? std::numeric_limits<std::int64_t>::min()
                  : std::numeric_limits<std::int64_t>::max();
  return product;
}

void ShowStatus(int y, const QString& text) {
  app::PlaceLabel(9, 390, y, 200, 20, text);
}

}  // namespace

void SendText() {
  keying.dotDownMs = keying.dotMs;
  keying.dashDownMs = Times(3, keying.dotMs);
  keying.elementGapMs = keying.dotMs;
  keying.characterGapMs = Times(3, keying.dotMs);
  keying.wordGapMs = Times(7, keying.dotMs);

  QString shownText = QStringLiteral(" ");
  if (keying.carrierMs > 0) SendCarrier();

  const qsizetype length = keying.text.size();
  for (qsizetype i = 0; i < length; ++i) {
    ShowStatus(410, QStringLiteral("Meddelande nr ") + QString::number(keying.messageNumber) +
                        QStringLiteral(" sänds ut"));
    app::RefreshClock();
    const QChar character = keying.text.at(i);
    shownText += character;
    app::PlaceBorderedLabel(12, 320, 290, 900, 20, shownText);

    const MorseEntry* entry = FindMorseEntry(character);
    if (!entry) continue;
    if (entry->character == u' ') {
      output::WaitMs(keying.wordGapMs);
      continue;
    }
    for (const char* element = entry->elements; *element; ++element) {
      if (*element == '.')
        SendDot();
      else
        SendDash();
    }
    output::WaitMs(keying.characterGapMs);
  }

  ShowStatus(410, QString());
  ShowStatus(380, QStringLiteral("Pause mellan utsändningarna"));
  output::WaitMs(keying.transmissionPauseMs);
  ShowStatus(380, QString());
  PumpDisplay();
  PumpDisplay();
}

}  // namespace morse
