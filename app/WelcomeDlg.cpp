#include "app/WelcomeDlg.h"

#include "app/Rahmen.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel* colouredText(const QString& text, int id) {
  auto* l = new QLabel(text);
  l->setObjectName(ctlName(id));
  l->setWordWrap(true);
  l->setStyleSheet("color: #2040C0");  // 0xC04020 as COLORREF
  return l;
}
QPushButton* button(const QString& text, int id) {
  auto* b = new QPushButton(text);
  b->setObjectName(ctlName(id));
  return b;
}
}  // namespace

CWelcomeDlg::CWelcomeDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Willkommen");
  setStyleSheet("CWelcomeDlg { background: #EBF3FB; }");  // 0xFBF3EB as COLORREF
  auto* v = new QVBoxLayout(this);
  auto* title = new QLabel("Willkommen bei quintor sonolab!");
  title->setObjectName(ctlName(1001));
  QFont f("Arial");
  f.setBold(true);
  f.setItalic(true);
  f.setPointSize(18);
  title->setFont(f);
  v->addWidget(title);
  v->addWidget(colouredText("Empfohlen für Einsteiger!", 10000));
  auto* quick = button("Schnellstart durcharbeiten", 1020);
  v->addWidget(quick);
  v->addWidget(colouredText("Was kann das Programm?", 10001));
  const char* texts[] = {"Sound-Beispiele anhören / Notenergebnisse anschauen",
                         "Neues Projekt (Assistent)", "Projekt / Beispiel öffnen"};
  for (int i = 0; i < 3; ++i) {
    auto* b = button(QString::fromUtf8(texts[i]), 1021 + i);
    connect(b, &QPushButton::clicked, this, [this, i] { done(1021 + i - 18); });
    v->addWidget(b);
  }
  auto* check = new QCheckBox("diesen Dialog nicht mehr anzeigen");
  check->setObjectName(ctlName(1030));
  connect(check, &QCheckBox::toggled, this, [this](bool on) { m_bDontShow = on; });
  v->addWidget(check);
  auto* cancel = button("Abbrechen", IDCANCEL);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* help = button("Hilfe", IDHELP);
  connect(help, &QPushButton::clicked, this, [this] { requestDialogHelp(this); });
  v->addWidget(cancel);
  v->addWidget(help);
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
  for (int i = 0; i < 2; ++i) {
    auto* b = button(QString::fromUtf8(texts[i]), 1020 + i);
    connect(b, &QPushButton::clicked, this, [this, i] { done(1020 + i - 20); });
    v->addWidget(b);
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
  frame.config().misc.m_bHintOff[CMiscOptions::hintWelcome] = d.m_bDontShow;
  return result == QDialog::Rejected ? IDCANCEL : result;
}
