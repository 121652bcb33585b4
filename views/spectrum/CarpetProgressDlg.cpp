/*
 * Builds the German progress dialog of the carpet computation and reacts to its events. The
 * builder lays out only the expanded form; at the init event the hook measures from two hidden
 * marker labels how far the form shrinks, and collapses it if wanted. Each link click then applies
 * the same distances in the opposite direction. The distances, the collapsed flag and the picture
 * live in the caller's CCarpetDlgState, which must stay valid until the closing event.
 */
#include "views/spectrum/CarpetProgressDlg.h"

#include "app/ProgramImages.h"
#include "app/Rahmen.h"
#include "framework/ui/BackgrWorkDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Entry i becomes label 10000 + i. The count of nine is repeated in the build loop, in the id
// ranges up to 10008 and in kBarTopExpanded, so all of them change together.
const char* const kExplanations[9] = {
    "Beim Hören zerlegt das Innenohr den Klang in seine Frequenzen: jede Sinneszelle der Schnecke",
    "antwortet auf einen schmalen Tonhöhenbereich, ähnlich wie eine Taste der Klaviatur.",
    "Das Gehirn fasst die Obertöne eines Tons zu einer einzigen Tonhöhe zusammen und hört",
    "so Melodien und Akkorde, auch wenn viele Instrumente gleichzeitig spielen.",
    "Der Tonteppich ahmt dies nach: für jeden Zeitpunkt des Spektrums wird für jede Tonhöhe",
    "bestimmt, wie stark ein Ton mit seinen Obertönen dort zu hören ist.",
    "Aus dem Tonteppich erkennt das Programm anschließend Töne, Stimmung, Tonart und Takt.",
    "Die Berechnung nutzt alle Prozessoren des Rechners und kann bei langen Stücken",
    "einige Minuten dauern. Bereits berechnete Teile bleiben beim Abbrechen erhalten.",
};

constexpr int kCollapsedWidth = 420;
constexpr int kExpandedWidth = 740;
constexpr int kTextTop = 60;
constexpr int kTextLine = 18;
constexpr int kBarTopCollapsed = 120;
// 60 + 9 * 18 + 12 = 234: the bar sits 12 pixels below the last text line and 114 lower than in
// the collapsed form.
constexpr int kBarTopExpanded = kTextTop + 9 * kTextLine + 12;

QLabel* carpetLabel(CBackgrWorkDlg* dlg, int id, const QString& text, const QRect& r) {
  auto* l = new QLabel(text, dlg);
  l->setObjectName(ctlName(id));
  l->setGeometry(r);
  return l;
}

void moveBy(QWidget* w, int x, int y) {
  if (w) w->move(w->x() + x, w->y() + y);
}

void setLinkText(CBackgrWorkDlg* dlg, int collapsed) {
  if (auto* link = qobject_cast<QLabel*>(dlg->control(1101)))
    link->setText(collapsed ? QStringLiteral("Mehr erfahren...") : QStringLiteral("Weniger..."));
}

}  // namespace

QImage carpetProgressPicture() {
  if (CRahmen* frame = mainFrame()) {
    // A missing or unreadable file gives a null image and falls through to the drawn picture.
    const QImage img(QDir(QString::fromStdString(frame->folders().program)).filePath("Images/ImageCarpet.png"));
    if (!img.isNull()) return img;
  }
  // The program draws the same picture into its folder.
  return makeProgramImage(QStringLiteral("ImageCarpet.png"));
}

void buildCarpetProgressDlg(CBackgrWorkDlg* dlg) {
  dlg->setWindowTitle(QStringLiteral("Tonteppich erkennen"));
  // The template's expanded form; the hook collapses it.
  auto* picture = new QWidget(dlg);
  picture->setObjectName(ctlName(1000));
  // This widget only reserves the place; the paint event draws into its geometry.
  picture->setGeometry(10, 10, 100, 100);
  carpetLabel(dlg, 1100, QStringLiteral("Das menschliche Gehör - ein Wunderwerk!"), QRect(120, 10, 290, 20));
  carpetLabel(dlg, 1101, QStringLiteral("Mehr erfahren..."), QRect(120, 34, 140, 18));
  for (int i = 0; i < 9; ++i)
    carpetLabel(dlg, 10000 + i, QString::fromUtf8(kExplanations[i]), QRect(120, kTextTop + i * kTextLine, kExpandedWidth - 130, kTextLine));
  // Invisible markers of the collapsed size.
  carpetLabel(dlg, 1102, QString(), QRect(kCollapsedWidth - 1, 34, 1, 1))->hide();
  // Hidden labels keep their geometry, from which the init event takes dx and dy.
  carpetLabel(dlg, 1103, QString(), QRect(10, kBarTopCollapsed, 1, 1))->hide();
  auto* bar = new QProgressBar(dlg);
  bar->setObjectName(ctlName(1001));
  bar->setRange(0, 100);
  bar->setTextVisible(false);
  bar->setGeometry(10, kBarTopExpanded, kExpandedWidth - 70, 20);
  auto* percent = carpetLabel(dlg, 1002, QStringLiteral("0 %"), QRect(kExpandedWidth - 55, kBarTopExpanded, 45, 20));
  percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* close = new QCheckBox(QStringLiteral("Dialog nach Berechnung schließen"), dlg);
  close->setObjectName(ctlName(1003));
  close->setGeometry(10, kBarTopExpanded + 30, 280, 22);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), dlg);
  cancel->setObjectName(ctlName(IDCANCEL));
  cancel->setAutoDefault(false);
  cancel->setGeometry(300, kBarTopExpanded + 28, 100, 26);
  dlg->setFixedSize(kExpandedWidth, kBarTopExpanded + 64);
}

// Shifts are relative to the present geometry, so two calls in the same direction add up; callers
// must alternate them. With dx 320 and dy 114, collapsing takes the dialog from 740 x 298 to 420 x
// 184 and the bar from 670 to 350 pixels wide.
void resizeCarpetProgressDlg(CBackgrWorkDlg* dlg, int dx, int dy, int collapse) {
  const int shift = collapse ? -dy : dy;
  const int widen = collapse ? -dx : dx;
  if (QWidget* bar = dlg->control(1001)) bar->setGeometry(bar->x(), bar->y() + shift, bar->width() + widen, bar->height());
  moveBy(dlg->control(1002), widen, shift);
  moveBy(dlg->control(1003), 0, shift);
  moveBy(dlg->control(IDCANCEL), 0, shift);
  for (int id = 10000; id <= 10008; ++id)
    if (QWidget* w = dlg->control(id)) w->setVisible(!collapse);
  dlg->setFixedSize(dlg->width() + widen, dlg->height() + shift);
}

void carpetProgressDlgHook(CBackgrWorkDlg* dlg, int event, intptr_t param, void* data) {
  auto* state = static_cast<CCarpetDlgState*>(data);
  if (!dlg || !state) return;
  switch (event) {
    case BW_EVENT_INIT: {
      dlg->setCtrlFont(1100, 700, -1, -1);
      dlg->setCtrlFont(1101, -1, -1, 1);
      dlg->setCtrlColors(1101, 0xFF0000, CLR_NONE);
      const QCursor hand(Qt::PointingHandCursor);
      dlg->setLinkCtrl(1101, &hand);
      for (int id = 10000; id <= 10008; ++id) dlg->setCtrlColors(id, 0xC04020, CLR_NONE);
      const QWidget* m1102 = dlg->control(1102);
      const QWidget* m1103 = dlg->control(1103);
      const QWidget* bar = dlg->control(1001);
      // Measured while the dialog is still expanded: 740 - (419 + 1) = 320, and 234 - 120 = 114
      // below. After the collapse both would come out as 0. A missing control also gives 0, which
      // leaves that direction unchanged.
      state->dx = m1102 ? dlg->width() - (m1102->x() + m1102->width()) : 0;
      state->dy = bar && m1103 ? bar->y() - m1103->y() : 0;
      // Any nonzero remembered value counts as collapsed; without a remembered flag the dialog
      // starts collapsed.
      state->collapsed = state->remembered ? (*state->remembered ? 1 : 0) : 1;
      setLinkText(dlg, state->collapsed);
      if (state->collapsed) resizeCarpetProgressDlg(dlg, state->dx, state->dy, 1);
      if (state->picture.isNull()) state->picture = carpetProgressPicture();
      break;
    }
    case BW_EVENT_PAINT: {
      // In this event param carries the painter's address. The picture is stretched to the area's
      // rectangle, whatever its own proportions.
      auto* painter = reinterpret_cast<QPainter*>(param);
      const QWidget* area = dlg->control(1000);
      if (painter && area && !state->picture.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(area->geometry(), state->picture);
      }
      break;
    }
    case BW_EVENT_LINK:
      // The flag flips first, since the link text and the resize direction both follow the new
      // value.
      state->collapsed = state->collapsed ? 0 : 1;
      setLinkText(dlg, state->collapsed);
      resizeCarpetProgressDlg(dlg, state->dx, state->dy, state->collapsed);
      break;
    case BW_EVENT_END:
      // Clicks change only the state; the remembered flag gets the final value here.
      if (state->remembered) *state->remembered = state->collapsed;
      break;
  }
}
