/*
 * Tells the user after a save that the project consists of two files, and shows both names. The
 * constructor stores the strings and builds the controls under numeric ids; the first showEvent
 * runs OnInitDialog, which colours them, registers the link and fills the name fields. A click on
 * the link arrives in onLinkClicked and opens a message box about the recovery path. The
 * exclamation picture is no control of its own: paintEvent draws it into the area that an empty
 * widget keeps free.
 */
#include "documents/ui/SaveHintDlg.h"

#include "documents/DocServices.h"
#include "framework/AppConstants.h"
#include "framework/FileHelpers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// COLORREF order is 0x00BBGGRR: this is mostly red (0xC0), while 0xFF0000 below is pure blue, not
// red.
constexpr COLORREF kSaveHintRed = 0x2000C0;
constexpr COLORREF kLinkBlue = 0xFF0000;

QLabel* saveHintLabel(QWidget* parent, const QString& text, int id = 0) {
  auto* l = new QLabel(text, parent);
  if (id) l->setObjectName(ctlName(id));
  return l;
}

QLineEdit* nameEdit(QWidget* parent, int id) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(ctlName(id));
  e->setMinimumWidth(220);
  return e;
}

}  // namespace

// The picture folder is only a default taken at construction. The image is loaded on each paint,
// so a folder set later through setImagesFolder takes effect with the next repaint.
CSaveHintDlg::CSaveHintDlg(const QString& projectFile, const QString& recoveryFile,
                           const QString& recoveryPath, QWidget* parent)
    : CBaseDialog(parent),
      m_strProjectFile(projectFile),
      m_strRecoveryFile(recoveryFile),
      m_strRecoveryPath(recoveryPath),
      m_imagesFolder(QString::fromStdString(getProgramFolder() + "/" + appConstants.imagesFolderName)) {
  setWindowTitle(QStringLiteral("Speichern: Hinweis"));
  setProperty("helpId", 485);  // the topic of "Hilfe" and F1
  buildControls();
}

void CSaveHintDlg::buildControls() {
  auto* top = new QHBoxLayout(this);
  // Only reserves 48 x 48 pixels in the layout. A plain QWidget paints nothing itself, so what
  // paintEvent draws on the dialog at this place stays visible.
  auto* picture = new QWidget(this);
  picture->setObjectName(ctlName(1000));
  picture->setFixedSize(48, 48);
  top->addWidget(picture, 0, Qt::AlignTop);

  auto* text = new QVBoxLayout;
  top->addLayout(text);
  QLabel* done = saveHintLabel(this, QStringLiteral("Speichern erfolgreich."));
  QFont bold = done->font();
  bold.setBold(true);
  done->setFont(bold);
  text->addWidget(done);
  text->addSpacing(6);
  text->addWidget(saveHintLabel(this, QStringLiteral("Ihr Projekt umfasst nicht nur die eben gespeicherte")));

  auto* files = new QGridLayout;
  files->setContentsMargins(16, 0, 0, 0);
  files->addWidget(saveHintLabel(this, QStringLiteral("Projektdatei")), 0, 0);
  files->addWidget(nameEdit(this, 1010), 0, 1);
  files->addWidget(saveHintLabel(this, QStringLiteral(",")), 0, 2);
  files->addWidget(saveHintLabel(this, QStringLiteral("sondern ebenso die ursprüngliche")), 1, 0, 1, 3);
  files->addWidget(saveHintLabel(this, QStringLiteral("Sound-Datei"), 10000), 2, 0);
  files->addWidget(nameEdit(this, 1011), 2, 1);
  files->addWidget(saveHintLabel(this, QStringLiteral("(Wiederherstellungsdatei).")), 2, 2);
  text->addLayout(files);

  // The dialog handles the link's mouse itself (CBaseDialog's link areas).
  QLabel* link = saveHintLabel(this, QStringLiteral("Wo befindet sich diese Datei?"), 1020);
  // With this attribute Qt passes mouse events over the label on to the dialog, where the link
  // areas are handled.
  link->setAttribute(Qt::WA_TransparentForMouseEvents);
  link->setContentsMargins(16, 0, 0, 0);
  text->addWidget(link);
  text->addSpacing(6);
  text->addWidget(saveHintLabel(this, QStringLiteral("- diese Datei nicht löschen"), 10001));
  text->addWidget(saveHintLabel(this,
                        QStringLiteral("- ohne diese Datei kann Ihr Projekt auf einem anderen Rechner "
                                       "nicht geöffnet werden"),
                        10002));
  text->addWidget(saveHintLabel(this,
                        QStringLiteral("- wenn Sie Ihr Projekt weitergeben oder eine Sicherungskopie "
                                       "erstellen"),
                        10003));
  // Continues the sentence of label 10003, so it has no dash and is indented by 9 pixels instead.
  QLabel* last = saveHintLabel(this, QStringLiteral("möchten, tun Sie dies mit beiden Dateien"), 10004);
  last->setContentsMargins(9, 0, 0, 0);
  text->addWidget(last);

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(ctlName(IDOK));
  ok->setDefault(true);
  auto* help = buttons->addButton(QStringLiteral("Hilfe"), QDialogButtonBox::HelpRole);
  help->setObjectName(ctlName(IDHELP));
  // There is no cancel button, as nothing is decided here; OK merely closes the dialog.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  text->addSpacing(6);
  text->addWidget(buttons);
}

void CSaveHintDlg::showEvent(QShowEvent* e) {
  if (!m_initDone) {
    m_initDone = true;
    // Runs on the first show only, and m_initDone is already set so that a nested show event does
    // not repeat it.
    OnInitDialog();
  }
  CBaseDialog::showEvent(e);
}

void CSaveHintDlg::OnInitDialog() {
  // 1011, the recovery file's name field, shares the red of the hints; the project file's field
  // 1010 keeps its normal colour.
  for (int id : {10000, 10001, 10002, 10003, 10004, 1011}) setCtrlColors(id, kSaveHintRed, CLR_NONE);
  setCtrlFont(1020, -1, 1, -1);
  setCtrlColors(1020, kLinkBlue, CLR_NONE);
  const QCursor hand(Qt::PointingHandCursor);
  setLinkCtrl(1020, &hand);
  const std::pair<int, const QString*> edits[] = {{1010, &m_strProjectFile}, {1011, &m_strRecoveryFile}};
  for (const auto& [id, value] : edits) {
    auto* e = static_cast<QLineEdit*>(control(id));
    e->setReadOnly(true);
    e->setText(*value);
  }
}

// Static, so the text can be had without a dialog. An empty path leaves the second line with just
// the note that the project's own directory is meant; any other path is shown as it is, without
// the note.
QString CSaveHintDlg::recoveryPathMessage(const QString& recoveryPath) {
  QString m = QStringLiteral("Als Pfad für die Wiederherstellungsdatei ist im Moment vermerkt:\n  ") + recoveryPath;
  if (recoveryPath.isEmpty()) m += QStringLiteral(" (= gleiches Verzeichnis wie Projektdatei)");
  m += QStringLiteral("\n(dieser Pfad ist einstellbar unter 'Spektrum / Eigenschaften')");
  m += QStringLiteral(
      "\n\nZusätzlich wird die Wiederherstellungsdatei immer im gleichen Verzeichnis wie die "
      "Projektdatei gesucht.");
  return m;
}

void CSaveHintDlg::onLinkClicked(int linkId) {
  // The id is the one OnInitDialog passed to setLinkCtrl; other ids are ignored.
  if (linkId == 1020)
    AfxMessageBox(recoveryPathMessage(m_strRecoveryPath).toStdString(), MB_ICONINFORMATION);
}

void CSaveHintDlg::paintEvent(QPaintEvent* e) {
  // The base class paints first, so that the picture ends up on top of the background.
  CBaseDialog::paintEvent(e);
  const QImage image(m_imagesFolder + "/" + QString::fromStdString(appConstants.imageExclamation));
  // If the picture file is missing or unreadable, the dialog simply appears without it.
  if (image.isNull()) return;
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QWidget* area = control(1000);
  // The area's corner is mapped into dialog coordinates because the painter works on the dialog.
  // The image is stretched to the area's size, whatever its own proportions.
  p.drawImage(QRect(area->mapTo(this, QPoint(0, 0)), area->size()), image);
}

void showSaveHintDlg(const std::string& projectFile, const std::string& recoveryFile,
                     const std::string& recoveryPath) {
  CSaveHintDlg dlg(QString::fromStdString(projectFile), QString::fromStdString(recoveryFile),
                   QString::fromStdString(recoveryPath), QApplication::activeWindow());
  // The result is dropped: however the dialog is closed, the caller goes on in the same way.
  dlg.exec();
}

void installSaveHintDlg() { docOptions().showSaveHint = showSaveHintDlg; }
