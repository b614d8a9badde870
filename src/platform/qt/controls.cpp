// SPDX-License-Identifier: GPL-3.0-or-later
// The controls on Qt Widgets: made from their setups, read and set by number.
// Their handlers only queue events.

#include "platform/common/backend_support.h"
#include "platform/keyboard.h"
#include "platform/qt/qt_state.hpp"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace platform {
namespace qt {

std::map<int, Control> controls;

namespace {

// Qt cuts a field's text at 32767 characters by default; a field must hold
// whatever the settings file holds, so a save never shortens a value.
constexpr int kMaxEditLength = std::numeric_limits<int>::max();
// Draws what FormatMinuteStamp writes; ControlText gives the latter.
const char* const kPickerFormat = "yyyy-MM-dd HH:mm";

}  // namespace

Control* FindControl(int number) {
  auto found = controls.find(number);
  if (found == controls.end() || found->second.widget.isNull()) return nullptr;
  return &found->second;
}

void DestroyControl(int number) {
  auto found = controls.find(number);
  if (found == controls.end()) return;
  delete found->second.widget.data();
  controls.erase(found);
}

namespace {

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
  label->setText(ToQString(setup.text));
  if (bordered) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, int window, const ControlSetup& setup) {
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(kMaxEditLength);
  edit->setText(ToQString(setup.text));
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
    if (TypedAsCapitals(kind, FromQString(edit->text())))
      UpperCaseTyped(edit, edit->property(kKnownText).toString());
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
    int seen = chooser->property("brivanoSeen").toInt();
    QueueChooserPick(window, number, index, seen);
    chooser->setProperty("brivanoSeen", seen);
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
  picker->setDateTime(setup.pickerValue ? ToQDateTime(*setup.pickerValue)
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
  auto* button = new QPushButton(ToQString(setup.text), parent);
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

}  // namespace
}  // namespace qt

using namespace qt;

// fontconfig finds the fonts by name when a window needs them.
void LoadFonts() {}

// A label placed anew where it stands and as it looks takes its new text in
// place, and is raised as a new one would be: the clock's label is placed
// every second, and a new widget costs round trips to the X server each time.
bool RelabelInPlace(int window, const ControlSetup& setup) {
  if (setup.kind != ControlKind::Label && setup.kind != ControlKind::BorderedLabel) return false;
  const Control* control = FindControl(setup.number);
  if (control == nullptr || control->window != window || control->kind != setup.kind) return false;
  const ControlSetup now = DescribeControl(setup.number);
  if (now.x != setup.x || now.y != setup.y || now.width != setup.width ||
      now.height != setup.height || now.fontPoints != setup.fontPoints || now.color != setup.color)
    return false;
  auto* label = qobject_cast<QLabel*>(control->widget.data());
  if (label == nullptr) return false;
  label->setText(ToQString(setup.text));
  label->raise();
  return true;
}

void CreateControl(int window, const ControlSetup& setup) {
  if (RelabelInPlace(window, setup)) return;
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
  if (setup.color) ApplyColor(widget, *setup.color);
  const Control& control = controls[setup.number] =
      Control{.window = window,
              .kind = setup.kind,
              .widget = QPointer<QWidget>(widget),
              .layout = QRect(setup.x, setup.y, setup.width, setup.height),
              .fontPoints = setup.fontPoints};
  PlaceControl(control);
  widget->show();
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
  // In the layout's units, whatever the window's scale.
  setup.x = control->layout.x();
  setup.y = control->layout.y();
  setup.width = control->layout.width();
  setup.height = control->layout.height();
  setup.text = ControlText(number);
  if (auto* picker = qobject_cast<QDateTimeEdit*>(widget))
    setup.pickerValue = MinuteOf(picker->dateTime());
  if (IsCaptionFont(widget->font())) setup.fontPoints = control->fontPoints;
  const QPalette palette = widget->palette();
  if (palette.isBrushSet(QPalette::Active, QPalette::WindowText)) {
    const QColor color = palette.color(QPalette::WindowText);
    setup.color = Rgb{color.red(), color.green(), color.blue()};
  }
  return setup;
}

namespace {
QString WidgetText(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
  if (auto* chooser = qobject_cast<QComboBox*>(widget)) return chooser->currentText();
  // The picker's minute in the keyer's one stamp form, whatever it draws.
  if (auto* picker = qobject_cast<QDateTimeEdit*>(widget))
    return ToQString(FormatMinuteStamp(MinuteOf(picker->dateTime())));
  if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text();
  return {};
}
}  // namespace

std::u16string ControlText(int number) {
  Control* control = FindControl(number);
  if (control == nullptr) return {};
  return FromQString(WidgetText(control->widget.data()));
}

void SetChooserEntries(int number, const std::vector<std::u16string>& entries) {
  auto* chooser = ControlWidget<QComboBox>(number);
  if (chooser == nullptr) return;
  const QSignalBlocker quiet(chooser);
  chooser->clear();
  for (const std::u16string& entry : entries) chooser->addItem(ToQString(entry));
  chooser->setCurrentIndex(-1);
  chooser->setProperty("brivanoSeen", -1);
}

int ChooserSelection(int number) {
  auto* chooser = ControlWidget<QComboBox>(number);
  return chooser == nullptr ? -1 : chooser->currentIndex();
}

std::vector<std::u16string> ChooserEntries(int number) {
  std::vector<std::u16string> entries;
  if (auto* chooser = ControlWidget<QComboBox>(number))
    for (int i = 0; i < chooser->count(); ++i) entries.push_back(FromQString(chooser->itemText(i)));
  return entries;
}

void SelectChooserEntry(int number, int index) {
  auto* chooser = ControlWidget<QComboBox>(number);
  if (chooser == nullptr || index < 0 || index >= chooser->count()) return;
  chooser->setCurrentIndex(index);
  emit chooser->activated(index);
}

LocalTime PickerValue(int number) {
  auto* picker = ControlWidget<QDateTimeEdit>(number);
  return picker == nullptr ? LocalTime{} : MinuteOf(picker->dateTime());
}

void SetPickerValue(int number, const LocalTime& value) {
  auto* picker = ControlWidget<QDateTimeEdit>(number);
  if (picker == nullptr) return;
  picker->setDateTime(ToQDateTime(value));
  QueueControlEvent(FindControl(number)->window, number, true);
}

void SetControlText(int number, std::u16string_view text) {
  auto* edit = ControlWidget<QLineEdit>(number);
  if (edit == nullptr || edit->isReadOnly()) return;
  edit->setText(ToQString(text));
  emit edit->textEdited(edit->text());
}

}  // namespace platform
