#include "dialogs/recognition/RecogDlgWidgets.h"

#include "framework/ui/BaseDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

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
  b->setAutoDefault(false);
  return b;
}

QCheckBox* check(const char* text, QWidget* parent, int id) {
  auto* b = new QCheckBox(QString::fromUtf8(text), parent);
  b->setObjectName(ctlName(id));
  return b;
}

}  // namespace recogdlg
