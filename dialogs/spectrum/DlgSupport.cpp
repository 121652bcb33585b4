/*
 * Helpers for the spectrum dialogs: they create controls with their ids, wire the button row and
 * read numbers from edit fields. The reading functions write their result only on success;
 * otherwise they return false, and those that show a message also move the focus to the field, so
 * that a caller's accept() can simply return.
 */
#include "dialogs/spectrum/DlgSupport.h"

#include "app/FrameHelpers.h"
#include "platform/MessageService.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <fmt/printf.h>

namespace spectrumdlg {

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string str(const QString& s) { return s.toStdString(); }

// Word wrap makes the label's height depend on its width, which is what fitHeightForWidth() allows
// for.
QLabel* text(int id, const QString& t) {
  auto* l = named(new QLabel(t), id);
  l->setWordWrap(true);
  return l;
}

QLineEdit* edit(int id, const QString& t) { return named(new QLineEdit(t), id); }

// An empty caption leaves that button out. The box has no parent yet; the caller places it in a
// layout.
QDialogButtonBox* buttonRow(QDialog* d, const QString& ok, const QString& cancel, bool help) {
  auto* box = new QDialogButtonBox;
  if (!ok.isEmpty()) {
    auto* b = named(box->addButton(ok, QDialogButtonBox::AcceptRole), IDOK);
    b->setDefault(true);
  }
  if (!cancel.isEmpty()) named(box->addButton(cancel, QDialogButtonBox::RejectRole), IDCANCEL);
  if (help) {
    auto* h = named(box->addButton("Hilfe", QDialogButtonBox::HelpRole), IDHELP);
    // A help button triggers neither accepted() nor rejected(), so the dialog stays open.
    QObject::connect(h, &QPushButton::clicked, d, [d] { requestDialogHelp(d); });
  }
  // accept() is virtual, so a dialog's own override with its checks runs here.
  QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return box;
}

QAbstractButton* defaultsButton(QWidget* parent, std::function<void()> onYes) {
  QPushButton* b = newDefaultsButton(3000, parent);
  // With parent as context, the connection ends with it and onYes is not called afterwards.
  QObject::connect(b, &QPushButton::clicked, parent, [onYes] {
    if (askResetToDefaults()) onYes();
  });
  return b;
}

// The format must hold exactly one conversion for a double: "+ %.1f" with 3.0 gives "+ 3.0".
QString printfText(const char* format, double v) { return qs(fmt::sprintf(format, v)); }

bool parseNumber(const QString& t, double& v) {
  bool ok = false;
  const double x = t.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(x)) return false;
  v = x;
  return true;
}

bool checkNumber(QLineEdit* e, double& value) {
  if (parseNumber(e->text(), value)) return true;
  AfxMessageBox("Geben Sie bitte eine Zahl ein.", MB_ICONWARNING);
  e->setFocus();
  return false;
}

// Only ever enlarges: if the width needs 320, a height of 300 becomes 320 and 350 stays.
void fitHeightForWidth(QWidget* dialog) {
  QLayout* l = dialog->layout();
  if (!l || !l->hasHeightForWidth()) return;
  const int h = l->totalHeightForWidth(dialog->width());
  if (h > dialog->height()) dialog->resize(dialog->width(), h);
}

void refuseEdit(QLineEdit* e, const std::string& message) {
  AfxMessageBox(message, MB_ICONWARNING);
  e->setFocus();
  // With the text selected, the next typing replaces the refused entry.
  e->selectAll();
}

bool readNumberInRange(QLineEdit* e, double lo, double hi, double& value) {
  // Read into a local first, so a number outside the range never reaches value. Both bounds are
  // allowed.
  double v = 0;
  if (!parseNumber(e->text(), v)) {
    refuseEdit(e, "Geben Sie bitte eine Zahl ein.");
    return false;
  }
  if (v < lo || v > hi) {
    refuseEdit(e, fmt::format("Geben Sie bitte eine Zahl zwischen {:.15g} und {:.15g} ein.", lo, hi));
    return false;
  }
  value = v;
  return true;
}

bool readIntInRange(QLineEdit* e, int lo, int hi, int32_t& value, NotAnInteger notAnInteger) {
  const std::string range = fmt::format("Geben Sie bitte eine ganze Zahl zwischen {} und {} ein.", lo, hi);
  bool ok = false;
  const int v = e->text().trimmed().toInt(&ok);
  // Fails for "2.5" and also for integers too large for an int, such as 3000000000; notAnInteger
  // picks the message for both.
  if (!ok) {
    refuseEdit(e, notAnInteger == NotAnInteger::rangeMessage ? range : "Geben Sie bitte eine ganze Zahl ein.");
    return false;
  }
  if (v < lo || v > hi) {
    refuseEdit(e, range);
    return false;
  }
  value = v;
  return true;
}

}  // namespace spectrumdlg
