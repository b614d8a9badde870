// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of both windows fits its control, measured in the font the
// control draws with: the default file's values, the widest stamps, every
// label, button and list entry. Run by ctest on the fonts a fresh
// installation has (tests/support/with_clean_fonts.sh), on the screen
// BRIVANO_TEST_SCREEN ("1366x768") at QT_SCALE_FACTOR, where the windows may
// be drawn smaller to fit.

#include "app/info_window.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "app/window_runs.h"
#include "morse/keying.h"
#include "platform/qt/qt_state.hpp"
#include "platform/unwind.h"
#include "settings/settings_file.h"
#include "support/keyer_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTimer>

#include <string>

namespace {

// Where a control draws its text, as its style lays it out.
QRectF TextArea(QWidget* widget) {
  QStyle* style = widget->style();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    // QLineEdit keeps 2 pixels beside its text and 1 above and below.
    return QRectF(style->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                      .marginsRemoved(edit->textMargins()))
        .adjusted(2, 1, -2, -1);
  }
  if (auto* chooser = qobject_cast<QComboBox*>(widget)) {
    QStyleOptionComboBox option;
    option.initFrom(chooser);
    option.rect = chooser->rect();
    return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                 chooser);
  }
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    return QRectF(style->subElementRect(QStyle::SE_PushButtonContents, &option, button))
        .adjusted(1, 0, -1, 0);
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const int inset = label->margin() + std::max(0, label->indent());
    return QRectF(label->contentsRect()).adjusted(inset, label->margin(), -inset, -label->margin());
  }
  return {};
}

QStringList TextsOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return {label->text()};
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return {edit->text()};
  if (auto* button = qobject_cast<QPushButton*>(widget)) return {button->text()};
  if (auto* chooser = qobject_cast<QComboBox*>(widget)) {
    QStringList entries;
    for (int i = 0; i < chooser->count(); ++i) entries.push_back(chooser->itemText(i));
    return entries;
  }
  return {};
}

// One failure per control that cuts its text; the window must lie whole on
// the screen's free area too.
void ExpectTextsFit(int window) {
  ASSERT_TRUE(platform::WindowExists(window));
  int measured = 0;
  for (const auto& [number, control] : platform::qt::controls) {
    if (control.window != window || control.widget.isNull()) continue;
    QWidget* widget = control.widget.data();
    SCOPED_TRACE(testing::Message() << "control " << number);
    const QFontInfo used(widget->font());
    EXPECT_TRUE(used.family() == QStringLiteral("Liberation Sans") ||
                used.family() == QStringLiteral("DejaVu Sans"))
        << "drawn in " << used.family().toStdString();
    if (auto* picker = qobject_cast<QDateTimeEdit*>(widget)) {
      // A picker is the button of its calendar, the arrow all it shows.
      QStyleOptionComboBox option;
      option.initFrom(picker);
      option.rect = picker->rect();
      const QRect arrow = picker->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                          QStyle::SC_ComboBoxArrow, picker);
      EXPECT_TRUE(picker->rect().contains(arrow))
          << arrow.x() << "," << arrow.y() << " " << arrow.width() << "x" << arrow.height()
          << " in " << picker->width() << "x" << picker->height();
      EXPECT_GE(arrow.width(), 6);
      continue;
    }
    const QRectF area = TextArea(widget);
    const QFontMetricsF metrics(widget->font(), widget);
    for (const QString& text : TextsOf(widget)) {
      // A label's trailing blanks pad its line; they draw nothing.
      QString shown = text;
      while (shown.endsWith(u' ')) shown.chop(1);
      if (shown.isEmpty()) continue;
      ++measured;
      EXPECT_LE(metrics.horizontalAdvance(shown), area.width())
          << "\"" << shown.toStdString() << "\" in " << area.width() << " pixels, font "
          << metrics.height() << " high, control " << widget->width() << " wide";
      EXPECT_LE(metrics.height(), area.height() + 0.01)
          << "\"" << shown.toStdString() << "\": line " << metrics.height() << " in "
          << area.height();
    }
  }
  EXPECT_GT(measured, 10);
  QWidget* top = platform::qt::windows[window].data();
  EXPECT_TRUE(top->screen()->availableGeometry().contains(top->frameGeometry()))
      << "fit " << platform::qt::windows[window]->fit;
}

class TextFitTest : public test::KeyerTest {
 protected:
  static void SetUpTestSuite() {
    // The screen as the run names it, at 96 dpi; QT_SCALE_FACTOR scales it.
    const QString screen = qEnvironmentVariable("BRIVANO_TEST_SCREEN", QStringLiteral("1600x1000"));
    const QStringList size = screen.split(u'x');
    ASSERT_EQ(size.size(), 2);
    const QString config = QDir::temp().filePath(
        QStringLiteral("brivano-fit-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral(R"({"screens": [{"name": "fit", "x": 0, "y": 0,)"
                              R"( "width": %1, "height": %2, "logicalDpi": 96,)"
                              R"( "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(size[0], size[1])
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    test::EnsureWindowSystem();
    QFile::remove(config);
  }

  void SetUp() override {
    test::KeyerTest::SetUp();
    settings::CreateDefaultSettings();
    // The widest the changing texts get: two-digit everything, four ports.
    platform::SetLocalClock([] { return platform::LocalTime{2030, 12, 28, 20, 58, 58}; });
    app::PortList = {u"ACM0", u"ACM9", u"USB0", u"USB9"};
    app::runCounterText = u"999";
  }
  void TearDown() override {
    app::PortList.clear();
    app::runCounterText.clear();
    test::KeyerTest::TearDown();
  }
};

TEST_F(TextFitTest, MainWindowTextsFitTheirControls) {
  app::BuildMainWindow();
  app::RefreshClock();
  // The start and stop fields with the default file's stamps; the widest
  // digits are as wide as the others in these fonts, which the clock checks.
  EXPECT_EQ(platform::ControlText(42), u"2030-01-01 00:00");
  ExpectTextsFit(app::kMainWindow);
  platform::SetControlText(42, u"2088-08-28 28:58");
  platform::SetControlText(45, u"2088-08-28 28:58");
  ExpectTextsFit(app::kMainWindow);
}

TEST_F(TextFitTest, InformationWindowTextsFitTheirControls) {
  app::BuildMainWindow();
  bool measured = false;
  QTimer::singleShot(0, [&] {
    ExpectTextsFit(app::kInfoWindow);
    measured = true;
    for (QWidget* widget : QApplication::allWidgets()) {
      auto* button = qobject_cast<QPushButton*>(widget);
      if (button && button->text() == "Avsluta Info") button->click();
    }
  });
  EXPECT_THROW(app::ShowInformationWindow(), platform::RebuildRequested);
  EXPECT_TRUE(measured);
}

}  // namespace
