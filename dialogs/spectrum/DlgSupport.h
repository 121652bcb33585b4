#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/BaseDialog.h"

#include <QAbstractButton>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

class QBoxLayout;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Building blocks shared by the spectrum window's dialogs.
namespace spectrumdlg {

constexpr COLORREF kBlue = RGB(32, 64, 192);
constexpr COLORREF kRed = RGB(192, 0, 32);

template <typename W>
W* named(W* w, int id) {
  w->setObjectName(ctlName(id));
  return w;
}

QString qs(const std::string& s);
std::string str(const QString& s);
// A wrapping static with its id; give it a colour with setCtrlColors.
QLabel* text(int id, const QString& t);
QLineEdit* edit(int id, const QString& t = {});
// Buttons in a row: OK/Cancel/Help named 1, 2 and 9 (an empty text leaves
// that button out). OK accepts and Cancel rejects through the dialog.
QDialogButtonBox* buttonRow(QDialog* d, const QString& ok = "OK", const QString& cancel = "Abbrechen",
                            bool help = true);
// A "Standardwerte..." button (3000) that asks first.
QAbstractButton* defaultsButton(QWidget* parent, std::function<void()> onYes);
// Formats like printf, for texts the user reads.
QString printfText(const char* format, double v);
// Parses a number the user typed; false for text that is none.
bool parseNumber(const QString& t, double& v);
// Reads an edit as any number; shows the German message and focuses the
// edit otherwise.
bool checkNumber(QLineEdit* e, double& value);
// The German warning, then the edit focused with its text selected.
void refuseEdit(QLineEdit* e, const std::string& message);
// A number within lo..hi, refused with "Geben Sie bitte eine Zahl ein." or
// the range message otherwise.
bool readNumberInRange(QLineEdit* e, double lo, double hi, double& value);
// What an integer edit says to a text that is no integer.
enum class NotAnInteger { plainMessage, rangeMessage };
// An integer within lo..hi, refused with "Geben Sie bitte eine ganze Zahl
// ein." (or, with rangeMessage, the range message) for a text that is none
// and with "Geben Sie bitte eine ganze Zahl zwischen lo und hi ein." out of
// range.
bool readIntInRange(QLineEdit* e, int lo, int hi, int32_t& value,
                    NotAnInteger notAnInteger = NotAnInteger::plainMessage);

// Grows a dialog to the height its wrapped texts need at its width; the
// first size of a dialog with word-wrapped labels can be too low and
// squeezes its controls. Call when it is shown.
void fitHeightForWidth(QWidget* dialog);

}  // namespace spectrumdlg
