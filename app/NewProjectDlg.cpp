/*
 * Lets the user pick one of four assistant scripts and an express mode, and confirms closing the
 * assistant. The constructor lays everything out unfolded; the first showEvent runs initDialog,
 * which applies the members set in between and then folds the lower two rows if wanted. From then
 * on clicks update m_script, m_express and the fold, and paintEvent draws the background and
 * pictures. Numeric ids, turned into object names, tie layout, folding and painting together.
 */
#include "app/NewProjectDlg.h"

#include "app/AssistCtrl.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// COLORREF keeps red in its lowest byte, the reverse of the CSS order, so the bytes are taken out
// singly and padded to two digits: bkColor 0xFBF3EB gives #ebf3fb.
QString hexColor(COLORREF c) {
  return QString("#%1%2%3")
      .arg(GetRValue(c), 2, 16, QChar('0'))
      .arg(GetGValue(c), 2, 16, QChar('0'))
      .arg(GetBValue(c), 2, 16, QChar('0'));
}

template <class W>
W* place(QWidget* parent, int id, const QString& text, int x, int y, int w, int h) {
  auto* c = new W(text, parent);
  if (id) c->setObjectName(ctlName(id));
  c->setGeometry(x, y, w, h);
  return c;
}

QLabel* label(QWidget* parent, int id, const char* text, int x, int y, int w, int h) {
  auto* l = place<QLabel>(parent, id, QString::fromUtf8(text), x, y, w, h);
  l->setWordWrap(true);
  return l;
}

// Stretches the picture to the rectangle whatever its proportions. The file is loaded on each
// call; one that cannot be read leaves the background showing.
void drawScaled(QPainter& p, const std::string& path, const QRect& into) {
  const QImage image(QString::fromStdString(path));
  if (!image.isNull()) p.drawImage(into, image);
}

}  // namespace

CNewProjectAssistDlg::CNewProjectAssistDlg(CAssistCtrl* controller, int* collapsedFlag,
                                           std::function<QPixmap(int, int)> background, QWidget* parent)
    : CBaseDialog(parent), m_controller(controller), m_collapsedFlag(collapsedFlag),
      m_makeBackground(std::move(background)) {
  setWindowTitle("Neues Projekt (Assistent)");
  setProperty("helpId", 500);  // the topic of "Hilfe" and F1
  setObjectName("dlg500");
  label(this, 1000, "", 15, 15, 80, 80);
  label(this, 10000, "Dieser Assistent hilft Ihnen bei der Erstellung eines neuen Projekts (Spektrumdatei).",
        110, 20, 410, 36);
  label(this, 0, "Was möchten Sie tun?", 110, 66, 300, 20);
  // Rows from the top down, each text as high as it wraps in this font.
  int y = 100;
  // Moves y below the text it adds, so the calls must follow the order on screen.
  auto text = [this, &y](int id, const char* t) {
    QLabel* l = label(this, id, t, 108, y, 420, 20);
    l->resize(420, l->heightForWidth(420));
    y += l->height();
  };
  const char* scripts[4] = {"Noten-/Midi-Erkennung (ganzheitlich)", "Wave-Bearbeitung",
                            "Midi-Erkennung (Ton für Ton)", "Notenerkennung (Ton für Ton)"};
  for (int i = 0; i < 4; ++i) {
    // Stays empty: it only reserves the rectangle into which paintEvent draws the picture.
    label(this, 1010 + i, "", 24, y, 56, 48);
    auto* b = place<QRadioButton>(this, 1020 + i, QString::fromUtf8(scripts[i]), 90, y, 430, 22);
    connect(b, &QRadioButton::clicked, this, [this, i] { onClicked(1020 + i); });
    y += 24;
    if (i == 0) {
      text(0, "Umwandeln einer Aufnahme (Wave-Datei) in Notenbild oder ins Midi-Format. Erkannt werden 3 "
              "Stimmentypen: Melodie, Begleitung und Bass.");
      text(0, "Erstellung einer Midi-Karaoke-Datei.");
      text(0, "Export der Melodie im originalen Wave-Klang (mit Qualitätsverlust): Begleiten Sie z.B. auf "
              "dem Klavier den originalen Gesang einer Aufnahme.");
    } else if (i == 1) {
      text(1030, "Tonbasierte Umgestaltung des Klangs einer Wave-Datei.");
    } else if (i == 2) {
      text(1031, "Umwandeln einer Wave-Datei in eine Midi-Datei.");
      text(1032, "Für Spezialfälle. Meistens ist die ganzheitliche Erkennung vorzuziehen.");
    } else {
      text(1033, "Umwandeln einer Wave-Datei in Notenbild.");
      text(1034, "Für Spezialfälle. Meistens ist die ganzheitliche Erkennung vorzuziehen.");
    }
    // The next row clears both text and picture. A row at y 300 with one text 16 high ends at 340
    // and asks for 352; its picture ends at 347 and asks for 355, so 355 is used.
    y = std::max(y + 12, control(1010 + i)->geometry().bottom() + 8);
  }
  auto* express = place<QCheckBox>(this, 1040, "Expressmodus", 90, y, 130, 22);
  connect(express, &QCheckBox::clicked, this, [this] { onClicked(1040); });
  label(this, 1041, "(empfohlen für Einsteiger)", 224, y + 2, 260, 18);
  y += 36;
  auto* ok = place<QPushButton>(this, IDOK, "OK", 232, y, 90, 26);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = place<QPushButton>(this, IDCANCEL, "Abbrechen", 330, y, 90, 26);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  place<QPushButton>(this, IDHELP, "Hilfe", 428, y, 90, 26);
  auto* more = place<QPushButton>(this, 1050, QString::fromUtf8("Weniger ^"), 15, y, 100, 26);
  // Keeps Enter on OK even while this button has the focus.
  more->setAutoDefault(false);
  connect(more, &QPushButton::clicked, this, [this] { onClicked(1050); });
  resize(540, y + 40);
  // Push buttons, option buttons and the check box sit on the dialog colour.
  setStyleSheet(QString("QPushButton, QRadioButton, QCheckBox { background: %1; }").arg(hexColor(bkColor)));
}

// Waiting for the first show lets the caller set m_script and m_express after construction; later
// shows keep the state.
void CNewProjectAssistDlg::showEvent(QShowEvent* e) {
  if (!m_initialised) initDialog();
  CBaseDialog::showEvent(e);
}

void CNewProjectAssistDlg::initDialog() {
  m_initialised = true;
  // Made while the dialog still has its unfolded size, so one picture covers both states.
  if (m_makeBackground) m_background = m_makeBackground(width(), height());
  setCtrlColors(10000, blue, CLR_NONE);
  setCtrlColors(1041, blue, CLR_NONE);
  setCtrlColors(1032, red, CLR_NONE);
  setCtrlColors(1034, red, CLR_NONE);
  for (int id = 1020; id <= 1023; ++id) setCtrlFont(id, 700, -1, -1);
  // Only the box and its text take clicks: no wider than they are.
  for (int id : {1020, 1021, 1022, 1023, 1040}) {
    QWidget* c = control(id);
    c->resize(std::min(c->sizeHint().width(), c->width()), c->height());
  }
  // The height that folding removes: from the last text of the second script to that of the
  // fourth. Bottoms at 300 and 520 give 220. setCollapsed needs it below.
  m_collapseDelta = control(1034)->geometry().bottom() - control(1030)->geometry().bottom();
  m_collapsed = 0;
  // A remembered value from a damaged configuration falls back to the first script.
  if (m_script < 0 || m_script > 3) m_script = 0;
  m_express = m_express ? 1 : 0;
  if (auto* b = qobject_cast<QRadioButton*>(control(1020 + m_script))) b->setChecked(true);
  if (auto* c = qobject_cast<QCheckBox*>(control(1040))) c->setChecked(m_express != 0);
  // Comes last because folding may replace a remembered script 2 or 3 by 0. Without a flag pointer
  // the dialog starts folded.
  setCollapsed(m_collapsedFlag ? *m_collapsedFlag : 1);
}

// Controls are shifted relative to where they are, so the early return for an unchanged state
// keeps a repeated call from shifting them twice.
void CNewProjectAssistDlg::setCollapsed(int flag) {
  flag = flag ? 1 : 0;
  if (flag == m_collapsed) return;
  m_collapsed = flag;
  if (m_collapsedFlag) *m_collapsedFlag = flag;
  const int offset = flag ? -m_collapseDelta : m_collapseDelta;
  // A script in a hidden row must not stay selected. Unfolding later does not bring the former
  // choice back.
  if (flag && (m_script == 2 || m_script == 3)) {
    m_script = 0;
    if (auto* b = qobject_cast<QRadioButton*>(control(1020))) b->setChecked(true);
  }
  for (int id : {1040, 1041, int(IDOK), int(IDCANCEL), IDHELP, 1050})
    if (QWidget* c = control(id)) c->move(c->x(), c->y() + offset);
  for (int id : {1022, 1023, 1031, 1032, 1033, 1034})
    if (QWidget* c = control(id)) c->setVisible(!flag);
  if (auto* b = qobject_cast<QPushButton*>(control(1050)))
    b->setText(QString::fromUtf8(flag ? "Mehr v" : "Weniger ^"));
  resize(width(), height() + offset);
  update();
}

void CNewProjectAssistDlg::onClicked(int id) {
  if (id >= 1020 && id <= 1023) m_script = id - 1020;
  else if (id == 1040) m_express = qobject_cast<QCheckBox*>(control(1040))->isChecked() ? 1 : 0;
  else if (id == 1050) setCollapsed(!m_collapsed);
}

void CNewProjectAssistDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  if (!m_background.isNull()) p.drawPixmap(0, 0, m_background);
  else p.fillRect(rect(), QColor(GetRValue(bkColor), GetGValue(bkColor), GetBValue(bkColor)));
  if (!m_controller) return;
  drawScaled(p, m_controller->imageFolder() + "/ImageAssist.png", control(1000)->geometry());
  // Folded, the pictures of the two hidden rows are left out as well.
  for (int i = 0; i < (m_collapsed ? 2 : 4); ++i)
    drawScaled(p, m_controller->scriptImage(i), control(1010 + i)->geometry());
}

CCloseAssistDlg::CCloseAssistDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle(QString::fromUtf8("Assistent schließen"));
  setObjectName("dlg501");
  label(this, 0, "Der Assistent wird geschlossen.", 12, 12, 280, 18);
  label(this, 0, "Erneutes Öffnen über Menü 'Ansicht / Assistent'.", 12, 34, 280, 18);
  auto* check = place<QCheckBox>(this, 1000, "diese Meldung nicht mehr anzeigen", 12, 62, 280, 22);
  // Follows each click whether the dialog is then accepted or rejected, so the caller must look at
  // the result first.
  connect(check, &QCheckBox::clicked, this, [this](bool on) { m_dontShowAgain = on ? 1 : 0; });
  auto* ok = place<QPushButton>(this, IDOK, "OK", 110, 98, 90, 26);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = place<QPushButton>(this, IDCANCEL, "Abbrechen", 208, 98, 90, 26);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(305, 136);
}
