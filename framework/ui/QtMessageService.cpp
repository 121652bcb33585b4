/*
 * Shows a platform message box as a QMessageBox and returns the id of the button pressed. The
 * style bits are split three ways: button set, icon and default button. messageBox() runs
 * showBox() directly on the application's thread and hands it over from any other, waiting for the
 * answer.
 */
#include "framework/ui/QtMessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <vector>

namespace {

struct ButtonDef {
  int id;
  const char* text;
  QMessageBox::ButtonRole role;
};

// The order in each list matters: the default-button number in the style is an index into it.
std::vector<ButtonDef> buttonsOf(unsigned style) {
  using R = QMessageBox::ButtonRole;
  const ButtonDef ok{IDOK, "OK", R::AcceptRole}, cancel{IDCANCEL, "Abbrechen", R::RejectRole},
      abort{IDABORT, "&Abbrechen", R::RejectRole}, retry{IDRETRY, "&Wiederholen", R::AcceptRole},
      ignore{IDIGNORE, "&Ignorieren", R::AcceptRole}, yes{IDYES, "&Ja", R::YesRole},
      no{IDNO, "&Nein", R::NoRole};
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {ok, cancel};
    case MB_ABORTRETRYIGNORE: return {abort, retry, ignore};
    case MB_YESNOCANCEL: return {yes, no, cancel};
    case MB_YESNO: return {yes, no};
    case MB_RETRYCANCEL: return {retry, cancel};
    default: return {ok};
  }
}

QMessageBox::Icon iconOf(unsigned style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int showBox(const std::string& text, unsigned style) {
  QMessageBox box(iconOf(style), QCoreApplication::applicationName(), QString::fromStdString(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  const std::vector<ButtonDef> specs = buttonsOf(style);
  std::vector<QPushButton*> buttons;
  for (const ButtonDef& s : specs) {
    QPushButton* b = box.addButton(QString::fromUtf8(s.text), s.role);
    b->setObjectName(QStringLiteral("ctl%1").arg(s.id));
    buttons.push_back(b);
  }
  // The default number starts at bit 8: with Yes and No, 0x100 gives index 1, No. 0x200 gives 2,
  // beyond the list, and falls back to the first button.
  const size_t def = (style & MB_DEFMASK) >> 8;
  box.setDefaultButton(buttons[def < buttons.size() ? def : 0]);
  // Escape answers like the box's Cancel, or OK when that is its only button.
  for (size_t i = 0; i < specs.size(); ++i)
    if (specs[i].id == IDCANCEL || specs.size() == 1) box.setEscapeButton(buttons[i]);
  box.exec();
  // buttons and specs run in parallel, so the index of the clicked button finds its id.
  for (size_t i = 0; i < specs.size(); ++i)
    if (box.clickedButton() == buttons[i]) return specs[i].id;
  return defaultAnswer(style);
}

}  // namespace

int QtMessageService::messageBox(const std::string& text, unsigned style, unsigned) {
  QCoreApplication* app = QCoreApplication::instance();
  // Widgets need an application object; without one the message goes to the stderr service.
  if (!app) return StderrMessageService().messageBox(text, style, 0);
  if (QThread::currentThread() == app->thread()) return showBox(text, style);
  // Starts as the style's default; the lambda overwrites it through the reference while this frame
  // waits.
  int answer = defaultAnswer(style);
  m_caller.call([&] { answer = showBox(text, style); });
  return answer;
}
