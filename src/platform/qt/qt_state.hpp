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

// The close box never closes: it asks the program, which decides. The
// layout's size is in 96-dpi units, which Qt scales to the screen; where the
// scaled window with its frame is larger than the screen's free area, the
// window and its controls are drawn smaller by `fit` (at most 1).
class ProgramWindow : public QWidget {
 public:
  ProgramWindow(int number, QSize layoutSize) : number_(number), layoutSize_(layoutSize) {}
  int Number() const { return number_; }
  QSize LayoutSize() const { return layoutSize_; }
  double fit = 1.0;
  QMargins frame;  // the window manager's, as last fitted by

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int number_;
  QSize layoutSize_;
};

struct Control {
  int window = 0;
  ControlKind kind = ControlKind::Label;
  QPointer<QWidget> widget;
  QRect layout;        // where the layout puts it, in 96-dpi units
  int fontPoints = 0;  // 0: the dialog font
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

// Fonts and fitting (fit.cpp). The dialog font and the bold captions of the
// given point size at a window's fit; a caption font is told by its family.
QFont DialogFont(double fit);
QFont CaptionFont(int points, double fit);
bool IsCaptionFont(const QFont& font);
// Puts a control where the layout wants it at its window's fit, in its font.
void PlaceControl(const Control& control);
// Picks the window's fit for its screen and frame now and, when it changed,
// redraws the window and its controls at it and centres the window.
void FitWindow(ProgramWindow* window);
void CenterOnScreen(QWidget* window);
// Refits the windows of a screen whose free area changes; once, at the start.
void FollowScreens();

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
