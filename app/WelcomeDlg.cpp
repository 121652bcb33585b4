/*
 * Builds four modal dialogs in code; where the user has a choice, its number goes to done(). Small
 * helpers make the buttons, pictures and rows and name controls through ctlName(id), so that they
 * can be found by id. In the welcome dialog the quick start menu ends with 1000 to 1002 and the
 * three buttons below it with 1003 to 1005, while "Abbrechen" rejects. runWelcome runs that
 * dialog, stores its check box in the frame's options and turns a rejection into IDCANCEL.
 */
#include "app/WelcomeDlg.h"

#include "app/Rahmen.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHBoxLayout>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>

namespace {
QLabel* colouredText(const QString& text, int id) {
  auto* l = new QLabel(text);
  l->setObjectName(ctlName(id));
  l->setWordWrap(true);
  // A COLORREF keeps blue in its high byte: 0xC04020 is red 0x20, green 0x40, blue 0xC0, and the
  // style sheet wants red first.
  l->setStyleSheet("color: #2040C0");  // 0xC04020 as COLORREF
  return l;
}
QPushButton* button(const QString& text, int id) {
  auto* b = new QPushButton(text);
  b->setObjectName(ctlName(id));
  return b;
}

// A picture of the program folder's "Images", scaled into its place; an
// empty place when the file is missing.
QLabel* picture(const QString& file, int id, int size) {
  auto* l = new QLabel;
  l->setObjectName(ctlName(id));
  // Fixed before the file is looked for, so that a missing picture or frame leaves a gap of the
  // same size and the rows stay aligned.
  l->setFixedSize(size, size);
  if (CRahmen* f = mainFrame()) {
    const QPixmap p(QString::fromStdString(f->folders().program + "/Images/") + file);
    if (!p.isNull()) l->setPixmap(p.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  return l;
}

// The right widget takes the spare width. Both get their parent when the row is added to a layout
// that belongs to a dialog.
QHBoxLayout* row(QWidget* left, QWidget* right) {
  auto* h = new QHBoxLayout;
  h->addWidget(left);
  h->addWidget(right, 1);
  return h;
}

// The dialog's ground is the frame's background image at the dialog's
// size, made anew when the size changes.
class BackgroundPainter : public QObject {
 public:
  using QObject::QObject;
  // Resize counts besides Show because the image is made for one size. The static_cast holds only
  // while the filter is installed on nothing but widgets.
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* w = static_cast<QWidget*>(watched);
    if ((e->type() == QEvent::Show || e->type() == QEvent::Resize) && mainFrame()) {
      QPalette pal = w->palette();
      pal.setBrush(QPalette::Window, QBrush(mainFrame()->createBackgroundBitmap(w->width(), w->height())));
      w->setPalette(pal);
      w->setAutoFillBackground(true);
    }
    // Not consumed: the dialog still has to handle its own Show and Resize.
    return false;
  }
};
}  // namespace

CWelcomeDlg::CWelcomeDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Willkommen");
  // The filter is a child of the dialog and is deleted with it. Without a main frame nobody can
  // make the image, so a plain colour stands in.
  if (mainFrame()) installEventFilter(new BackgroundPainter(this));
  else setStyleSheet("CWelcomeDlg { background: #EBF3FB; }");  // 0xFBF3EB as COLORREF
  auto* v = new QVBoxLayout(this);
  auto* title = new QLabel("Willkommen bei quintor sonolab!");
  title->setObjectName(ctlName(1001));
  QFont f("Arial");
  f.setBold(true);
  f.setItalic(true);
  f.setPointSize(18);
  title->setFont(f);
  v->addLayout(row(picture("ImageMainIcon80.png", 1000, 80), title));
  v->addWidget(colouredText("Empfohlen für Einsteiger!", 10000));
  auto* quick = button("Schnellstart durcharbeiten", 1020);
  v->addLayout(row(picture("ImageStartQuickstart.png", 1010, 40), quick));
  v->addWidget(colouredText("Was kann das Programm?", 10001));
  const char* texts[] = {"Sound-Beispiele anhören / Notenergebnisse anschauen",
                         "Neues Projekt (Assistent)", "Projekt / Beispiel öffnen"};
  const char* images[] = {"ImageStartSound.png", "ImageStartAssist.png", "ImageStartOpen.png"};
  for (int i = 0; i < 3; ++i) {
    auto* b = button(QString::fromUtf8(texts[i]), 1021 + i);
    // Ids 1021 to 1023 become the results 1003 to 1005, following on from the menu's: i = 2 gives
    // 1021 + 2 - 18 = 1005. Reordering the texts changes what a result means to the caller.
    connect(b, &QPushButton::clicked, this, [this, i] { done(1021 + i - 18); });
    v->addLayout(row(picture(images[i], 1011 + i, 40), b));
  }
  auto* check = new QCheckBox("diesen Dialog nicht mehr anzeigen");
  check->setObjectName(ctlName(1030));
  // toggled also reports a change made by setChecked, so the field follows the box however it is
  // switched.
  connect(check, &QCheckBox::toggled, this, [this](bool on) { m_bDontShow = on; });
  v->addWidget(check);
  auto* cancel = button("Abbrechen", IDCANCEL);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* help = button("Hilfe", IDHELP);
  connect(help, &QPushButton::clicked, this, [this] { requestDialogHelp(this); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  v->addLayout(buttons);
  // The click opens a menu beside the button instead of ending the dialog. exec blocks until the
  // menu closes and returns null when nothing was chosen; the dialog then stays open.
  connect(quick, &QPushButton::clicked, this, [this, quick] {
    QMenu menu(this);
    menu.setObjectName("quickStartMenu");
    const char* items[] = {"Notenerkennung (Song '&Go')", "Notenerkennung (Song '&Epitaphs')",
                           "&Wave-Bearbeitung"};
    for (int i = 0; i < 3; ++i) menu.addAction(QString::fromUtf8(items[i]))->setData(1000 + i);
    const QPoint at = quick->mapToGlobal(QPoint(quick->width() + 2, 0));
    if (QAction* a = menu.exec(at)) done(a->data().toInt());
  });
}

COpenWaveDlg::COpenWaveDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Wave-Datei öffnen");
  auto* v = new QVBoxLayout(this);
  auto* text = new QLabel("Sie haben eine normale Wave-Datei ausgewählt. Wie möchten Sie diese Datei "
                          "öffnen?");
  text->setWordWrap(true);
  v->addWidget(text);
  const char* texts[] = {"Neues Spektrumprojekt (Assistent)", "Neuer Wave-Pool"};
  const char* images[] = {"ImageStartAssist.png", "ImageStartPool.png"};
  for (int i = 0; i < 2; ++i) {
    auto* b = button(QString::fromUtf8(texts[i]), 1020 + i);
    connect(b, &QPushButton::clicked, this, [this, i] { done(1020 + i - 20); });
    v->addLayout(row(picture(images[i], 1010 + i, 40), b));
    if (i == 0) v->addWidget(colouredText("empfohlen!", 10000));
  }
  auto* cancel = button("Abbrechen", IDCANCEL);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* help = button("Hilfe", IDHELP);
  connect(help, &QPushButton::clicked, this, [this] { requestDialogHelp(this); });
  v->addWidget(cancel);
  v->addWidget(help);
}

CNewWindowDlg::CNewWindowDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Neues Fenster");
  auto* v = new QVBoxLayout(this);
  v->addWidget(colouredText("quintor sonolab hat ein neues Fenster in Vollbildansicht erstellt.", 10000));
  v->addWidget(colouredText("Das vorher sichtbare Fenster wurde nicht geschlossen, sondern liegt "
                            "verdeckt unter dem neuen Fenster.", 10001));
  v->addWidget(colouredText("Verwenden Sie das Menü 'Fenster', um zwischen den verschiedenen "
                            "Fenstern hin- und herzuschalten.", 10002));
  auto* check = new QCheckBox("diese Meldung nicht mehr anzeigen");
  check->setObjectName(ctlName(1000));
  // clicked reports the user's clicks only; a setChecked from code would not reach m_bDontShow.
  connect(check, &QCheckBox::clicked, this, [this](bool on) { m_bDontShow = on; });
  v->addWidget(check);
  auto* ok = button("OK", IDOK);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  v->addWidget(ok);
}

CInfoTextDlg::CInfoTextDlg(const QString& heading, const QString& text, QWidget* parent)
    : CBaseDialog(parent) {
  setWindowTitle("Info");
  auto* v = new QVBoxLayout(this);
  auto* h = new QLabel(heading);
  h->setObjectName(ctlName(1000));
  v->addWidget(h);
  auto* e = new QPlainTextEdit(text);
  e->setObjectName(ctlName(1001));
  QFont f("Courier New");
  // In pixels, so the text size does not follow the screen's resolution as a point size would.
  f.setPixelSize(15);
  f.setWeight(QFont::Normal);
  e->setFont(f);
  e->setReadOnly(true);
  v->addWidget(e);
  auto* ok = button("OK", IDOK);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  v->addWidget(ok);
}

int runWelcome(CRahmen& frame) {
  CWelcomeDlg d(&frame);
  const int result = d.exec();
  // Written after "Abbrechen" too; a box left alone stores 0, the field's initial value.
  frame.config().misc.m_bHintOff[CMiscOptions::hintWelcome] = d.m_bDontShow;
  // Rejected is 0, so it is translated for the caller; the results from 1000 up pass unchanged.
  return result == QDialog::Rejected ? IDCANCEL : result;
}
