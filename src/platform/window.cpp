// Windows and controls on Qt Widgets. Qt's handlers only queue events; the
// program's loop takes them and runs the commands, so no command ever runs
// nested inside Qt's dispatcher.

#include "platform/window.h"

#include "platform/keyboard.h"
#include "platform/stop.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <limits>

#include <unistd.h>
#include <deque>
#include <map>

namespace platform {
namespace {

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

// Key presses and releases of any of the program's windows wake the loop,
// which then polls the keyboard.
class KeyWatcher : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Raw on purpose: a QApplication still alive at exit must not be destroyed
// among the static destructors, after parts of Qt are gone already.
QApplication* application = nullptr;
KeyWatcher* keyWatcher = nullptr;
std::map<int, QPointer<ProgramWindow>> windows;
std::map<int, Control> controls;
std::deque<WindowEvent> events;
std::map<int, QFont> fonts;
MessageBoxHandler messageBoxHandler;
int inputBlocks = 0;  // live UserInputBlocks

// Qt cuts a field's text at 32767 characters by default; a field must hold
// whatever the settings file holds, so a save never shortens a value.
constexpr int kMaxEditLength = std::numeric_limits<int>::max();
const char* const kTimerName = "brivano-window-timer";
const char* const kPickerFormat = "yyyy-MM-dd HH:mm";

void QueueEvent(const WindowEvent& event) {
  events.push_back(event);
}

// One key event passes through every widget it propagates to; the loop needs
// one wake-up for it, not one per widget. The back of the queue is always the
// event queued last, so its key type is known.
QEvent::Type lastKeyType = QEvent::None;
void QueueKeyEvent(int window, QEvent::Type type) {
  if (!events.empty() && events.back().kind == EventKind::Key && events.back().window == window &&
      lastKeyType == type)
    return;
  lastKeyType = type;
  QueueEvent({.window = window, .kind = EventKind::Key});
}

// Timer events coalesce: while one is pending another adds nothing.
void QueueTimerEvent(int window) {
  for (const WindowEvent& event : events)
    if (event.kind == EventKind::Timer && event.window == window) return;
  QueueEvent({.window = window, .kind = EventKind::Timer});
}

void QueueControlEvent(int window, int control, bool change) {
  QueueEvent({.window = window, .kind = EventKind::Control, .control = control, .change = change});
}

void ProgramWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  QueueEvent({.window = number_, .kind = EventKind::CloseRequest});
}

// The program window a widget belongs to; a drop-down list or calendar
// belongs to the window of the control that opened it.
int WindowNumberOf(const QWidget* widget) {
  while (widget != nullptr) {
    const QWidget* top = widget->window();
    for (const auto& [number, window] : windows)
      if (window == top) return number;
    widget = top->parentWidget();
  }
  return 0;
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

bool IsUserInputEvent(const WindowEvent& event) {
  return event.kind == EventKind::Control || event.kind == EventKind::Key ||
         event.kind == EventKind::CloseRequest;
}

bool KeyWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (inputBlocks > 0 && IsUserInput(event->type())) return true;
  // Escape closes an open list or calendar; that press belongs to the popup,
  // as the one that closes a message box belongs to the box. Qt closes the
  // popup before the press reaches any filter, so its hiding tells; closed
  // another way, the next examination sees Escape up and forgets nothing.
  if (event->type() == QEvent::Hide && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->windowType() == Qt::Popup)
    ForgetEscapePress();
  if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
      watched->isWidgetType()) {
    if (int window = WindowNumberOf(static_cast<QWidget*>(watched)); window != 0)
      QueueKeyEvent(window, event->type());
  }
  return false;
}

double LogicalDpi() {
  if (QGuiApplication::instance() != nullptr)
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr)
      if (double dpi = screen->logicalDotsPerInchY(); dpi > 0) return dpi;
  return 96.0;
}

QFont MakeFont(int points) {
  QFont font(QStringLiteral("Verdana"));
  font.setBold(true);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(points * LogicalDpi() / 72.0))));
  return font;
}

const QFont& FontOfSize(int points) {
  auto found = fonts.find(points);
  if (found == fonts.end()) found = fonts.emplace(points, MakeFont(points)).first;
  return found->second;
}

Control* FindControl(int number) {
  auto found = controls.find(number);
  if (found == controls.end() || found->second.widget.isNull()) return nullptr;
  return &found->second;
}

template <typename Widget>
Widget* ControlWidget(int number) {
  Control* control = FindControl(number);
  return control == nullptr ? nullptr : qobject_cast<Widget*>(control->widget.data());
}

void DestroyControl(int number) {
  auto found = controls.find(number);
  if (found == controls.end()) return;
  delete found->second.widget.data();
  controls.erase(found);
}

void DestroyWindow(int number) {
  auto found = windows.find(number);
  if (found == windows.end()) return;
  for (auto control = controls.begin(); control != controls.end();) {
    if (control->second.window == number) {
      delete control->second.widget.data();
      control = controls.erase(control);
    } else {
      ++control;
    }
  }
  delete found->second.data();
  windows.erase(found);
  // What the window had queued has nobody to go to any more.
  std::erase_if(events, [number](const WindowEvent& event) { return event.window == number; });
}

// Letters typed or pasted into an upper-case field become capitals; text
// the program put there stays as it was. What was inserted ends at the
// cursor and what follows the cursor is unchanged, which tells the inserted
// span even where it repeats its neighbours ("ab" with "a" typed in front).
// One character for one keeps the cursor where it was.
const char* const kKnownText = "brivanoText";
void UpperCaseTyped(QLineEdit* edit, const QString& before) {
  QString after = edit->text();
  const int cursor = edit->cursorPosition();
  const qsizetype unchangedTail = after.size() - cursor;
  const qsizetype limit = std::min<qsizetype>(cursor, before.size() - unchangedTail);
  qsizetype start = 0;
  while (start < limit && before[start] == after[start]) ++start;
  bool changed = false;
  for (qsizetype i = start; i < cursor; ++i) {
    const QChar upper = after[i].toUpper();
    changed = changed || upper != after[i];
    after[i] = upper;
  }
  if (!changed) return;
  edit->setText(after);
  edit->setCursorPosition(cursor);
}

QLabel* MakeLabel(QWidget* parent, const ControlSetup& setup, bool bordered) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(true);
  label->setText(setup.text);
  if (bordered) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, int window, const ControlSetup& setup) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(kMaxEditLength);
  edit->setText(setup.text);
  edit->setCursorPosition(0);
  if (setup.kind == ControlKind::ReadOnlyEdit) {
    edit->setReadOnly(true);
    // A read-only field shows the dialog colour behind its text.
    QPalette palette = edit->palette();
    palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
    edit->setPalette(palette);
  }
  const ControlKind kind = setup.kind;
  const int number = setup.number;
  edit->setProperty(kKnownText, edit->text());
  QObject::connect(edit, &QLineEdit::textEdited, edit, [=] {
    // Device paths are case-sensitive: "/dev/serial/by-id/usb-..." must
    // open as typed.
    const bool upper = kind == ControlKind::UpperCaseEdit ||
                       (kind == ControlKind::PortNameEdit && !edit->text().startsWith(u'/'));
    if (upper) UpperCaseTyped(edit, edit->property(kKnownText).toString());
    edit->setProperty(kKnownText, edit->text());
    QueueControlEvent(window, number, false);
  });
  return edit;
}

QComboBox* MakeChooser(QWidget* parent, int window, const ControlSetup& setup) {
  auto* chooser = new QComboBox(parent);
  chooser->setEditable(false);
  chooser->setCurrentIndex(-1);
  // Only a user's pick reports, and only once per pick; filling the list
  // reports nothing. The last selection the program saw tells a new one.
  chooser->setProperty("brivanoSeen", -1);
  const int number = setup.number;
  QObject::connect(chooser, &QComboBox::activated, chooser, [=](int index) {
    const bool change = index != chooser->property("brivanoSeen").toInt();
    chooser->setProperty("brivanoSeen", index);
    QueueControlEvent(window, number, change);
  });
  return chooser;
}

// A date picker is a button for its calendar. Its hidden year, month, day,
// hour and minute sections take neither Tab stops nor typing nor wheel
// steps, so the value changes only by a pick in the calendar; and every pick
// counts, also of the date the picker holds already (today, most often).
class MinutePicker : public QDateTimeEdit {
 public:
  using QDateTimeEdit::QDateTimeEdit;

 protected:
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
  void keyPressEvent(QKeyEvent* event) override { event->ignore(); }
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

QDateTimeEdit* MakePicker(QWidget* parent, int window, const ControlSetup& setup) {
  auto* picker = new MinutePicker(parent);
  const QLocale swedish(QLocale::Swedish);
  picker->setLocale(swedish);
  picker->setDisplayFormat(QString::fromLatin1(kPickerFormat));
  picker->setCalendarPopup(true);
  picker->setDateTime(setup.pickerValue.isValid() ? setup.pickerValue
                                                  : QDateTime::currentDateTime());
  const int number = setup.number;
  if (QCalendarWidget* calendar = picker->calendarWidget(); calendar != nullptr) {
    calendar->setLocale(swedish);
    // A click on a day or Enter on the chosen one; the calendar has put the
    // date into the picker by the time the loop takes the event.
    QObject::connect(calendar, &QCalendarWidget::clicked, picker,
                     [=] { QueueControlEvent(window, number, true); });
    QObject::connect(calendar, &QCalendarWidget::activated, picker,
                     [=] { QueueControlEvent(window, number, true); });
  }
  return picker;
}

QPushButton* MakeButton(QWidget* parent, int window, const ControlSetup& setup) {
  auto* button = new QPushButton(setup.text, parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  const int number = setup.number;
  QObject::connect(button, &QPushButton::clicked, button,
                   [=] { QueueControlEvent(window, number, false); });
  return button;
}

void ApplyColor(QWidget* widget, const Rgb& rgb) {
  const QColor color(rgb.red, rgb.green, rgb.blue);
  QPalette palette = widget->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, color);
  widget->setPalette(palette);
}

void CenterOnPrimaryScreen(QWidget* window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  const QSize outer = window->frameGeometry().size();
  const int x = area.x() + std::max(0, (area.width() - outer.width()) / 2);
  const int y = area.y() + std::max(0, (area.height() - outer.height()) / 2);
  window->move(x, y);
}

}  // namespace

ControlSetup ControlAt(int number, ControlKind kind, int x, int y, int width, int height,
                       const QString& text, int fontPoints, std::optional<Rgb> color) {
  ControlSetup setup;
  setup.number = number;
  setup.kind = kind;
  setup.x = x;
  setup.y = y;
  setup.width = width;
  setup.height = height;
  setup.text = text;
  setup.fontPoints = fontPoints;
  setup.color = color;
  return setup;
}

void StartWindowSystem() {
  if (keyWatcher != nullptr) return;
  // The keyer has no console output; Qt's own notices would be the only one.
  // A fatal one (the X server gone, say) still says why; the key-up code goes
  // out and the exit code stays 0.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    EndAbruptly();
  });
  if (QCoreApplication::instance() == nullptr) {
    // Keyboard polling needs X, so Qt goes to X; the tests' offscreen screen
    // is the one other platform taken.
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen")))
      qputenv("QT_QPA_PLATFORM", "xcb");
    // Coordinates and sizes are pixels as given; Qt must not scale them to
    // the display's resolution.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    static int argc = 1;
    static char name[] = "brivano";
    static char* argv[] = {name, nullptr};
    application = new QApplication(argc, argv);
  }
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // The layout's 20-pixel rows and 100-pixel fields are made for the classic
  // 8-point dialog font, 11 pixels high and narrow.
  QFont dialogFont = QApplication::font();
  dialogFont.setFamilies({QStringLiteral("DejaVu Sans Condensed"), dialogFont.family()});
  dialogFont.setPixelSize(11);
  QApplication::setFont(dialogFont);
  keyWatcher = new KeyWatcher;
  QCoreApplication::instance()->installEventFilter(keyWatcher);
}

void StopWindowSystem() {
  while (!windows.empty()) DestroyWindow(windows.begin()->first);
  for (auto& [number, control] : controls) delete control.widget.data();
  controls.clear();
  events.clear();
  fonts.clear();
  delete keyWatcher;
  keyWatcher = nullptr;
  delete application;
  application = nullptr;
}

void LoadFonts() {
  for (int points : {10, 14, 16}) FontOfSize(points);
}

void OpenWindow(int number, const QString& title, int width, int height,
                std::optional<Rgb> background) {
  if (QApplication::instance() == nullptr) return;
  DestroyWindow(number);
  auto* window = new ProgramWindow(number);
  window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  window->setWindowTitle(title);
  window->setFixedSize(width, height);
  if (background) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window,
                     QColor(background->red, background->green, background->blue));
    window->setPalette(palette);
  }
  window->setAutoFillBackground(true);
  windows[number] = window;
  CenterOnPrimaryScreen(window);
  window->show();
  // The frame is known once the window is shown; centre by it.
  CenterOnPrimaryScreen(window);
  window->activateWindow();
}

void CloseWindow(int number) {
  DestroyWindow(number);
}

bool WindowExists(int number) {
  auto found = windows.find(number);
  return found != windows.end() && !found->second.isNull();
}

void StartWindowTimer(int window, int intervalMs) {
  auto found = windows.find(window);
  if (found == windows.end() || found->second.isNull()) return;
  ProgramWindow* owner = found->second.data();
  delete owner->findChild<QTimer*>(QString::fromLatin1(kTimerName), Qt::FindDirectChildrenOnly);
  auto* timer = new QTimer(owner);
  timer->setObjectName(QString::fromLatin1(kTimerName));
  QObject::connect(timer, &QTimer::timeout, timer, [window] { QueueTimerEvent(window); });
  timer->start(intervalMs);
}

void CreateControl(int window, const ControlSetup& setup) {
  DestroyControl(setup.number);
  auto found = windows.find(window);
  if (found == windows.end() || found->second.isNull()) return;
  QWidget* parent = found->second.data();
  QWidget* widget = nullptr;
  switch (setup.kind) {
    case ControlKind::Label:
      widget = MakeLabel(parent, setup, false);
      break;
    case ControlKind::BorderedLabel:
      widget = MakeLabel(parent, setup, true);
      break;
    case ControlKind::Edit:
    case ControlKind::UpperCaseEdit:
    case ControlKind::PortNameEdit:
    case ControlKind::ReadOnlyEdit:
      widget = MakeEdit(parent, window, setup);
      break;
    case ControlKind::Chooser:
      widget = MakeChooser(parent, window, setup);
      break;
    case ControlKind::DatePicker:
      widget = MakePicker(parent, window, setup);
      break;
    case ControlKind::Button:
      widget = MakeButton(parent, window, setup);
      break;
  }
  if (setup.fontPoints > 0) widget->setFont(FontOfSize(setup.fontPoints));
  if (setup.color) ApplyColor(widget, *setup.color);
  widget->setGeometry(setup.x, setup.y, setup.width, setup.height);
  widget->show();
  controls[setup.number] =
      Control{.window = window, .kind = setup.kind, .widget = QPointer<QWidget>(widget)};
}

bool ControlExists(int number) {
  return FindControl(number) != nullptr;
}

ControlSetup DescribeControl(int number) {
  ControlSetup setup;
  Control* control = FindControl(number);
  if (control == nullptr) return setup;
  QWidget* widget = control->widget.data();
  setup.number = number;
  setup.kind = control->kind;
  const QRect geometry = widget->geometry();
  setup.x = geometry.x();
  setup.y = geometry.y();
  setup.width = geometry.width();
  setup.height = geometry.height();
  setup.text = ControlText(number);
  if (auto* picker = qobject_cast<QDateTimeEdit*>(widget)) setup.pickerValue = picker->dateTime();
  const QFont font = widget->font();
  if (font.family() == QStringLiteral("Verdana") && font.bold() && font.pixelSize() > 0)
    setup.fontPoints = static_cast<int>(std::lround(font.pixelSize() * 72.0 / LogicalDpi()));
  const QPalette palette = widget->palette();
  if (palette.isBrushSet(QPalette::Active, QPalette::WindowText)) {
    const QColor color = palette.color(QPalette::WindowText);
    setup.color = Rgb{color.red(), color.green(), color.blue()};
  }
  return setup;
}

QString ControlText(int number) {
  Control* control = FindControl(number);
  if (control == nullptr) return {};
  QWidget* widget = control->widget.data();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* chooser = qobject_cast<QComboBox*>(widget)) return chooser->currentText();
  if (auto* picker = qobject_cast<QDateTimeEdit*>(widget)) return picker->text();
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  return {};
}

void SetChooserEntries(int number, const QStringList& entries) {
  auto* chooser = ControlWidget<QComboBox>(number);
  if (chooser == nullptr) return;
  const QSignalBlocker quiet(chooser);
  chooser->clear();
  chooser->addItems(entries);
  chooser->setCurrentIndex(-1);
  chooser->setProperty("brivanoSeen", -1);
}

int ChooserSelection(int number) {
  auto* chooser = ControlWidget<QComboBox>(number);
  return chooser == nullptr ? -1 : chooser->currentIndex();
}

QStringList ChooserEntries(int number) {
  QStringList entries;
  if (auto* chooser = ControlWidget<QComboBox>(number))
    for (int i = 0; i < chooser->count(); ++i) entries.append(chooser->itemText(i));
  return entries;
}

void SelectChooserEntry(int number, int index) {
  auto* chooser = ControlWidget<QComboBox>(number);
  if (chooser == nullptr || index < 0 || index >= chooser->count()) return;
  chooser->setCurrentIndex(index);
  emit chooser->activated(index);
}

QDateTime PickerValue(int number) {
  auto* picker = ControlWidget<QDateTimeEdit>(number);
  return picker == nullptr ? QDateTime() : picker->dateTime();
}

void SetPickerValue(int number, const QDateTime& value) {
  auto* picker = ControlWidget<QDateTimeEdit>(number);
  if (picker == nullptr) return;
  picker->setDateTime(value);
  QueueControlEvent(FindControl(number)->window, number, true);
}

void SetControlText(int number, const QString& text) {
  auto* edit = ControlWidget<QLineEdit>(number);
  if (edit == nullptr || edit->isReadOnly()) return;
  edit->setText(text);
  emit edit->textEdited(edit->text());
}

WindowEvent WaitWindowEvent() {
  while (events.empty()) {
    // A stop signal wakes the wait (WakeEventLoopOnStopSignal) and ends it.
    ThrowIfStopRequested();
    // Nothing could ever arrive without Qt or a window.
    if (QCoreApplication::instance() == nullptr || windows.empty()) return {};
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  WindowEvent event = events.front();
  events.pop_front();
  return event;
}

std::optional<WindowEvent> TakePendingEvent() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (events.empty()) return std::nullopt;
  WindowEvent event = events.front();
  events.pop_front();
  return event;
}

bool PopupOpen() {
  return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
         QApplication::activePopupWidget() != nullptr;
}

void KeepWindowsPainted() {
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

UserInputBlock::UserInputBlock() {
  ++inputBlocks;
}

UserInputBlock::~UserInputBlock() {
  // Input that reached the program but not yet Qt is dropped by the filter
  // now; what Qt turned into events before is taken off the queue.
  if (QCoreApplication::instance() != nullptr)
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  std::erase_if(events, IsUserInputEvent);
  --inputBlocks;
}

void ShowMessageBox(const QString& title, const QString& text) {
  // The program is ending; a box now would hold it up.
  if (StopRequested()) return;
  // Escape may close the box; that press must not also end the program.
  ForgetEscapePress();
  if (messageBoxHandler) {
    messageBoxHandler(title, text);
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    // No screen to show it on: the text still reaches the user.
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    return;
  }
  QMessageBox box;
  box.setWindowTitle(title);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setIcon(QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
  ForgetEscapePress();
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  messageBoxHandler = std::move(handler);
}

unsigned long NativeWindowId(int number) {
  auto found = windows.find(number);
  if (found == windows.end() || found->second.isNull()) return 0;
  return static_cast<unsigned long>(found->second->winId());
}

}  // namespace platform
