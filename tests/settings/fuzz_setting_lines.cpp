// libFuzzer target for the settings line reader. Besides not crashing, the
// reader must agree with a plain reading of the same bytes (decode everything,
// split at the line ends), give the same lines whatever the chunks it is fed,
// and pick out exactly the lines of one key when it skips the others.
#include "settings/settings_file.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

using Line = std::pair<QString, QString>;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<Line> PlainReading(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  const QString text = decoder.decode(bytes);
  std::vector<Line> lines;
  auto add = [&lines](QStringView line) {
    QString key = line.left(9).toString();
    while (key.endsWith(u' ')) key.chop(1);
    lines.emplace_back(key, line.size() > 9 ? line.sliced(9).toString() : QString());
  };
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    add(QStringView(text).sliced(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) add(QStringView(text).sliced(start));
  return lines;
}

std::vector<Line> StreamedReading(QByteArrayView bytes, qsizetype chunk,
                                  settings::SettingLineReader::KeyFilter wanted) {
  std::vector<Line> lines;
  settings::SettingLineReader reader(std::move(wanted),
                                     [&lines](QStringView key, QStringView value) {
                                       lines.emplace_back(key.toString(), value.toString());
                                     });
  for (qsizetype at = 0; at < bytes.size(); at += chunk) {
    reader.Feed(bytes.sliced(at, std::min(chunk, bytes.size() - at)));
  }
  reader.Finish();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  std::vector<Line> whole;
  settings::ForEachSettingLine(bytes, [&whole](QStringView key, QStringView value) {
    Check(key.size() <= 9 && !key.endsWith(u' '));
    whole.emplace_back(key.toString(), value.toString());
  });
  Check(whole == PlainReading(bytes));

  const qsizetype chunk = size == 0 ? 1 : 1 + data[size - 1] % 80;
  Check(StreamedReading(bytes, chunk, [](QStringView) { return true; }) == whole);

  // The keys of the first and the last line, and one that may occur nowhere.
  std::vector<QString> keys = {QStringLiteral("ZB001")};
  if (!whole.empty()) {
    keys.push_back(whole.front().first);
    keys.push_back(whole.back().first);
  }
  for (const QString& key : keys) {
    std::vector<Line> expected;
    std::copy_if(whole.begin(), whole.end(), std::back_inserter(expected),
                 [&key](const Line& line) { return line.first == key; });
    Check(StreamedReading(bytes, chunk, [&key](QStringView k) { return k == key; }) == expected);
  }
  return 0;
}
