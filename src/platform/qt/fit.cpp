// SPDX-License-Identifier: GPL-3.0-or-later
// The layout's coordinates and font sizes are 96-dpi units, which Qt's
// high-DPI scaling turns into the screen's pixels (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS, Xft.dpi). A window that would not fit the
// screen's free area (panels left out, the window manager's frame counted) is
// drawn smaller by a fit factor, its controls and fonts with it, so that the
// whole window, button row included, stays on the screen.

#include "platform/qt/qt_state.hpp"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cmath>

namespace platform::qt {

namespace {

// The fonts the package depends on, so what the tests measure is what a
// fresh installation shows. Liberation Sans has the widths of the classic
// dialog font's sans-serif family; at 11 pixels (8 points at 96 dpi) it fills
// the layout's 20-pixel rows and 100-pixel fields as that font does.
// DejaVu Sans Bold stands in for the captions' Verdana.
const QString kDialogFamily = QStringLiteral("Liberation Sans");
const QString kCaptionFamily = QStringLiteral("DejaVu Sans");
constexpr int kDialogPixels = 11;
constexpr double kLayoutDpi = 96.0;
// Smaller than this the text is no longer legible; a window this much too
// large keeps its bottom and right edge off the screen.
constexpr double kSmallestFit = 0.5;

// The frame the window manager gave the last window it framed: the best
// guess for a window not shown yet.
QMargins lastFrame;

int Scaled(int units, double fit) {
  return static_cast<int>(std::lround(units * fit));
}

// Text shrinks no less than its box, whose edges are rounded.
int FontPixels(double units, double fit) {
  return std::max(1, static_cast<int>(std::floor(units * fit + 1e-9)));
}

// A window shown but not framed yet will get the frame the others got.
QMargins FrameOf(const QWidget* window) {
  if (!window->isVisible()) return lastFrame;
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                       outer.right() - inner.right(), outer.bottom() - inner.bottom());
  if (frame.isNull()) return lastFrame;
  lastFrame = frame;
  return frame;
}

QScreen* ScreenOf(const QWidget* window) {
  QScreen* screen = window->screen();
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// A date picker shows only its calendar's arrow button, which the style
// makes as wide as it likes: the picker grows to the right to show it whole.
int ArrowWidth(QWidget* picker, int height) {
  QStyleOptionComboBox option;
  option.initFrom(picker);
  option.rect = QRect(0, 0, 100, height);
  const QRect arrow = picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxArrow, picker);
  return option.rect.width() - arrow.left();
}

}  // namespace

QFont DialogFont(double fit) {
  QFont font = QApplication::font();
  font.setFamilies({kDialogFamily});
  font.setBold(false);
  font.setPixelSize(FontPixels(kDialogPixels, fit));
  return font;
}

QFont CaptionFont(int points, double fit) {
  QFont font(kCaptionFamily);
  font.setBold(true);
  font.setPixelSize(FontPixels(std::round(points * kLayoutDpi / 72.0), fit));
  return font;
}

bool IsCaptionFont(const QFont& font) {
  return font.family() == kCaptionFamily && font.bold() && font.pixelSize() > 0;
}

void PlaceControl(const Control& control) {
  QWidget* widget = control.widget.data();
  const auto* window = dynamic_cast<const ProgramWindow*>(widget->window());
  const double fit = window != nullptr ? window->fit : 1.0;
  // Edges rounded, not sizes: neighbours that touch in the layout still do.
  const QRect& r = control.layout;
  const int left = Scaled(r.left(), fit);
  const int top = Scaled(r.top(), fit);
  const int height = Scaled(r.top() + r.height(), fit) - top;
  int width = Scaled(r.left() + r.width(), fit) - left;
  if (control.kind == ControlKind::DatePicker) width = std::max(width, ArrowWidth(widget, height));
  widget->setGeometry(left, top, width, height);
  if (control.fontPoints > 0) widget->setFont(CaptionFont(control.fontPoints, fit));
}

void FitWindow(ProgramWindow* window) {
  QScreen* screen = ScreenOf(window);
  if (screen == nullptr) return;
  const QMargins frame = FrameOf(window);
  const QRect free = screen->availableGeometry();
  const QSize layout = window->LayoutSize();
  double fit = std::min({1.0, double(free.width() - frame.left() - frame.right()) / layout.width(),
                         double(free.height() - frame.top() - frame.bottom()) / layout.height()});
  // In steps of a hundredth, down: the rounded window size still fits.
  fit = std::max(kSmallestFit, std::floor(fit * 100 + 1e-9) / 100);
  const QSize size(Scaled(layout.width(), fit), Scaled(layout.height(), fit));
  const bool changed = fit != window->fit || size != window->size();
  if (!changed && frame == window->frame) return;
  window->frame = frame;
  if (changed) {
    window->fit = fit;
    window->setFixedSize(size);
    window->setFont(DialogFont(fit));
    for (const auto& [number, control] : controls)
      if (control.window == window->Number() && !control.widget.isNull()) PlaceControl(control);
  }
  CenterOnScreen(window);
}

void CenterOnScreen(QWidget* window) {
  QScreen* screen = ScreenOf(window);
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize outer = window->size().grownBy(FrameOf(window));
  const int x = area.x() + std::max(0, (area.width() - outer.width()) / 2);
  const int y = area.y() + std::max(0, (area.height() - outer.height()) / 2);
  window->move(x, y);
}

void FollowScreens() {
  // A panel that appears, grows or goes changes the free area.
  const auto follow = [](QScreen* screen) {
    QObject::connect(screen, &QScreen::availableGeometryChanged, screen, [screen] {
      for (const auto& [number, window] : windows)
        if (!window.isNull() && ScreenOf(window.data()) == screen) FitWindow(window.data());
    });
  };
  for (QScreen* screen : QGuiApplication::screens()) follow(screen);
  QObject::connect(qApp, &QGuiApplication::screenAdded, qApp, follow);
}

bool ProgramWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The frame arrives with the window manager's move after the window is
  // shown; a move to another screen brings that screen's free area.
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::ScreenChangeInternal:
      FitWindow(this);
      break;
    default:
      break;
  }
  return handled;
}

}  // namespace platform::qt
