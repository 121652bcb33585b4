/*
 * Asks the user whether a recovery file that differs from the recorded one may still be used.
 * confirmRecoveryFileDlg creates the dialog with both names and times, runs it modally and turns
 * the outcome into a bool; installRecoveryFileDlg hooks that function into docOptions(). The
 * constructor only lays out empty fields. The first showEvent calls OnInitDialog, which looks the
 * fields up by id and fills them.
 */
#include "documents/ui/RecoveryFileDlg.h"

#include "documents/DocServices.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <ctime>

namespace {

// A COLORREF is laid out as 0x00BBGGRR, so this is red 0xC0, green 0 and blue 0x20.
constexpr COLORREF kRed = 0x2000C0;
constexpr int kHelpId = 479;

QLabel* label(QWidget* parent, const QString& text, int id = 0) {
  auto* l = new QLabel(text, parent);
  if (id) l->setObjectName(ctlName(id));
  l->setWordWrap(id != 0);  // the two sentences wrap, the field names not
  return l;
}

QLineEdit* edit(QWidget* parent, int id) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(ctlName(id));
  // Even ids (1000, 1002) hold file names and get 240 pixels; odd ids (1001, 1003) hold dates and
  // get 140.
  e->setMinimumWidth(id % 2 == 0 ? 240 : 140);
  return e;
}

}  // namespace

CRecoveryFileDlg::CRecoveryFileDlg(const QString& recordedName, const FILETIME& recordedTime,
                                   const QString& chosenName, const FILETIME& chosenTime, QWidget* parent)
    : CBaseDialog(parent),
      m_strRecordedName(recordedName),
      m_strChosenName(chosenName),
      m_recordedTime(recordedTime),
      m_chosenTime(chosenTime) {
  setWindowTitle(QStringLiteral("Wiederherstellungsdatei für Spektrum"));
  setProperty("helpId", kHelpId);
  auto* v = new QVBoxLayout(this);
  v->addWidget(label(this,
                     QStringLiteral("Warnung: Die ausgewählte Datei unterscheidet sich im Namen und/oder Datum "
                                    "von der ursprünglichen Wiederherstellungsdatei."),
                     10000));
  auto* files = new QGridLayout;
  files->addWidget(label(this, QStringLiteral("Ursprüngliche Datei:")), 0, 0);
  files->addWidget(edit(this, 1000), 0, 1);
  files->addWidget(label(this, QStringLiteral("vom")), 0, 2);
  files->addWidget(edit(this, 1001), 0, 3);
  files->addWidget(label(this, QStringLiteral("Ausgewählte Datei:")), 1, 0);
  files->addWidget(edit(this, 1002), 1, 1);
  files->addWidget(label(this, QStringLiteral("vom")), 1, 2);
  files->addWidget(edit(this, 1003), 1, 3);
  v->addLayout(files);
  v->addWidget(label(this,
                     QStringLiteral("Sind Sie sicher, dass Sie diese Datei zur Wiederherstellung verwenden "
                                    "möchten?"),
                     10001));
  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(ctlName(IDOK));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)->setObjectName(ctlName(IDCANCEL));
  buttons->addButton(QStringLiteral("Hilfe"), QDialogButtonBox::HelpRole)->setObjectName(ctlName(IDHELP));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  v->addWidget(buttons);
}

// The 100 ns ticks are shifted to the 1970 epoch and scaled to seconds: 15,000,000 ticks past it
// give 1.5, hence second 1. floor also rounds down before 1970, where -0.5 becomes -1; the cast
// alone would give 0.
QString CRecoveryFileDlg::localDate(const FILETIME& time) {
  // File times count from 1601; local time from 1970.
  const auto secs = static_cast<std::time_t>(
      std::floor((static_cast<double>(static_cast<int64_t>(fileTimeToTicks(time))) - kFileTimeUnixEpoch) * 1e-7));
  std::tm tm{};
  // Stays empty if localtime_r cannot convert the time, and the date field is then blank.
  char buf[64] = "";
  if (localtime_r(&secs, &tm)) std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
  return QString::fromLatin1(buf);
}

void CRecoveryFileDlg::showEvent(QShowEvent* e) {
  if (!m_initDone) {
    // Set before the call, so a show event arriving during OnInitDialog cannot start it again;
    // later shows keep the fields as they are.
    m_initDone = true;
    OnInitDialog();
  }
  CBaseDialog::showEvent(e);
}

void CRecoveryFileDlg::OnInitDialog() {
  setCtrlColors(10000, kRed, CLR_NONE);
  const std::pair<int, QString> values[] = {{1000, m_strRecordedName},
                                            {1001, localDate(m_recordedTime)},
                                            {1002, m_strChosenName},
                                            {1003, localDate(m_chosenTime)}};
  for (const auto& [id, text] : values) {
    // The cast is unchecked: each id in values has to belong to a QLineEdit made by edit().
    auto* e = static_cast<QLineEdit*>(control(id));
    e->setReadOnly(true);
    e->setText(text);
  }
}

bool confirmRecoveryFileDlg(const std::string& recordedName, const FILETIME& recordedTime,
                            const std::string& chosenName, const FILETIME& chosenTime) {
  CRecoveryFileDlg dlg(QString::fromStdString(recordedName), recordedTime, QString::fromStdString(chosenName),
                       chosenTime, QApplication::activeWindow());
  // Escape and closing the window count as Rejected, like the cancel button, so false covers them
  // too.
  return dlg.exec() == QDialog::Accepted;
}

void installRecoveryFileDlg() { docOptions().confirmRecoveryFile = confirmRecoveryFileDlg; }
