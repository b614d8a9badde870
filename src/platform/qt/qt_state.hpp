// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Private to the Qt back end, hence .hpp: every .h under src/platform is part
// of the toolkit-free interface. What the Qt windows and the Qt controls share:
// the program's windows and controls by number, its event queue, the fonts and
// the conversions between the keyer's UTF-16 texts and dates and Qt's.

#include "platform/clock.h"
#include "platform/window.h"

#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <string_view>

namespace platform::qt {

// The close box never closes: it asks the program, which decides.
class ProgramWindow : public QWidget {
 public:
  explicit ProgramWindow(int number) : number_(number) {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  int number_;
};

struct Control {
  int window = 0;
  ControlKind kind = ControlKind::Label;
  QPointer<QWidget> widget;
};

extern std::map<int, QPointer<ProgramWindow>> windows;
extern std::map<int, Control> controls;

Control* FindControl(int number);
template <typename Widget>
Widget* ControlWidget(int number) {
  Control* control = FindControl(number);
  return control == nullptr ? nullptr : qobject_cast<Widget*>(control->widget.data());
}
void DestroyControl(int number);
void ForgetFonts();

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
inline std::u16string FromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<std::size_t>(text.size()));
}
// An all-zero time is no time: the invalid QDateTime.
inline QDateTime ToQDateTime(const LocalTime& t) {
  return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}
// To the minute, as the pickers show it; all zero for an invalid one.
inline LocalTime MinuteOf(const QDateTime& value) {
  if (!value.isValid()) return {};
  return {value.date().year(), value.date().month(),  value.date().day(),
          value.time().hour(), value.time().minute(), 0};
}

}  // namespace platform::qt
