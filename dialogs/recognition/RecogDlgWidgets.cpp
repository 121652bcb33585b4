/*
 * Builds the shared parts of a recognition dialog: painted icons, controls named from numeric ids,
 * and the preview column. A dialog calls previewColumn first, adds its own controls to the column
 * it gets back, then calls finishPreviewColumn, which puts that column into the top layout.
 * PlayIcons keeps the last shown state, so the icon changes only when playing flips.
 */
#include "dialogs/recognition/RecogDlgWidgets.h"

#include "framework/ui/BaseDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace recogdlg {

QIcon drawnIcon(int kind) {
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(40, 90, 40));
  if (kind == 0) {  // play
    QPainterPath path;
    path.moveTo(5, 3);
    path.lineTo(17, 10);
    path.lineTo(5, 17);
    path.closeSubpath();
    p.drawPath(path);
  } else if (kind == 1) {  // pause
    p.drawRect(5, 3, 4, 14);
    p.drawRect(11, 3, 4, 14);
  } else {  // eye
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 30, 30), 1.5));
    QPainterPath path;
    path.moveTo(2, 10);
    path.quadTo(10, 2, 18, 10);
    path.quadTo(10, 18, 2, 10);
    p.drawPath(path);
    p.setBrush(QColor(30, 30, 30));
    p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
  }
  return QIcon(pm);
}

QIcon arrowIcon(bool up) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 50, 110), 1.0));
  p.setBrush(QColor(60, 110, 190));
  // A head over a shaft, pointing up; the down arrow is its mirror.
  QPainterPath path;
  path.moveTo(8, 1.5);
  path.lineTo(14.5, 8.5);
  path.lineTo(10.5, 8.5);
  path.lineTo(10.5, 14.5);
  path.lineTo(5.5, 14.5);
  path.lineTo(5.5, 8.5);
  path.lineTo(1.5, 8.5);
  path.closeSubpath();
  // The mirror maps y to 16 - y: the tip at 1.5 lands at 14.5, still inside the 16-pixel picture.
  if (!up) p.setTransform(QTransform(1, 0, 0, -1, 0, 16));
  p.drawPath(path);
  return QIcon(pm);
}

QLabel* label(const char* text, QWidget* parent, int id) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  if (id >= 0) l->setObjectName(ctlName(id));
  return l;
}

QPushButton* button(const char* text, QWidget* parent, int id) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(ctlName(id));
  // Without this, Enter would press whichever button has the focus instead of the dialog's default
  // button.
  b->setAutoDefault(false);
  return b;
}

QCheckBox* check(const char* text, QWidget* parent, int id) {
  auto* b = new QCheckBox(QString::fromUtf8(text), parent);
  b->setObjectName(ctlName(id));
  return b;
}

void PlayIcons::show(QPushButton* b, bool playing) {
  // showsPause starts false although the button has no icon yet, so a first call with playing
  // false sets nothing unless the caller has set showsPause to true.
  if (showsPause == playing) return;
  showsPause = playing;
  b->setIcon(playing ? pause : play);
}

QVBoxLayout* previewColumn(QHBoxLayout* top, QVBoxLayout* left, QTabWidget* sheet, QLabel*& channelNote,
                           QWidget* parent) {
  left->addWidget(sheet, 1);
  channelNote = label("Nur X-Kanal!", parent, 1300);
  left->addWidget(channelNote);
  top->addLayout(left, 1);
  // This column belongs to no layout until finishPreviewColumn adds it to top.
  auto* right = new QVBoxLayout;
  right->addWidget(label("Vorschau", parent, 1100));
  return right;
}

CloseButtons finishPreviewColumn(QHBoxLayout* top, QVBoxLayout* right, const char* originalText,
                                 const char* recognitionText, QRadioButton* (&sources)[2],
                                 const std::function<void(int)>& onSource, QWidget* parent) {
  sources[0] = new QRadioButton(originalText, parent);
  sources[1] = new QRadioButton(recognitionText, parent);
  for (int i = 0; i < 2; ++i) {
    sources[i]->setObjectName(ctlName(1130 + i));
    right->addWidget(sources[i]);
    // onSource is captured by value because the reference may not outlive this call. The clicked
    // signal comes from the user and not from setChecked, so preselecting a source does not call
    // onSource.
    QObject::connect(sources[i], &QRadioButton::clicked, parent, [onSource, i] { onSource(i); });
  }
  right->addStretch(1);
  CloseButtons b{button("OK", parent, IDOK), button("Abbrechen", parent, 1200),
                 button("Abbrechen - Parameter speichern", parent, 1201)};
  // The dialog's default button: Enter means OK.
  b.ok->setDefault(true);
  QPushButton* help = button("Hilfe", parent, IDHELP);
  for (QPushButton* w : {b.ok, b.cancel, b.keep, help}) right->addWidget(w);
  top->addLayout(right);
  return b;
}

}  // namespace recogdlg
