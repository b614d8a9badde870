// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for the settings line reader. Besides not crashing, the
// reader must agree with a plain reading of the same bytes (decode everything,
// split at the line ends), give the same lines whatever the chunks it is fed,
// and pick out exactly the lines of one key when it skips the others. The
// plain reading decodes with Qt's UTF-8 decoder, an independent check of the
// keyer's own.
#include "settings/settings_file.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Line = std::pair<QString, QString>;

QString Q(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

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
                                     [&lines](std::u16string_view key, std::u16string_view value) {
                                       lines.emplace_back(Q(key), Q(value));
                                     });
  for (qsizetype at = 0; at < bytes.size(); at += chunk) {
    const QByteArrayView part = bytes.sliced(at, std::min(chunk, bytes.size() - at));
    reader.Feed(std::string_view(part.data(), static_cast<std::size_t>(part.size())));
  }
  reader.Finish();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  std::vector<Line> whole;
  settings::ForEachSettingLine(std::string_view(reinterpret_cast<const char*>(data), size),
                               [&whole](std::u16string_view key, std::u16string_view value) {
                                 Check(key.size() <= 9 && !key.ends_with(u' '));
                                 whole.emplace_back(Q(key), Q(value));
                               });
  Check(whole == PlainReading(bytes));

  const qsizetype chunk = size == 0 ? 1 : 1 + data[size - 1] % 80;
  Check(StreamedReading(bytes, chunk, [](std::u16string_view) { return true; }) == whole);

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
    Check(StreamedReading(bytes, chunk, [&key](std::u16string_view k) { return Q(k) == key; }) ==
          expected);
  }
  return 0;
}
