/*
 * Gives the panes their shared resources, each with a fallback so that they also work without a
 * main frame. The status window is looked up anew on each call, while the icon strip is loaded
 * once and kept.
 */
#include "views/panes/PaneSupport.h"

#include "app/Rahmen.h"
#include "framework/ui/ToolTipCtrl.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QStatusBar>

#include <algorithm>

namespace {
QPointer<QWidget>& statusOverride() {
  // A QPointer becomes null when its window is destroyed, so the status texts then go back to the
  // main frame's status bar.
  static QPointer<QWidget> window;
  return window;
}
}  // namespace

std::function<Qt::KeyboardModifiers()> paneKeyModifiers = [] {
  return QGuiApplication::queryKeyboardModifiers();
};

QWidget* paneStatusWindow() {
  if (statusOverride()) return statusOverride();
  CRahmen* frame = mainFrame();
  return frame ? frame->statusBar() : nullptr;
}

void setPaneStatusWindow(QWidget* window) { statusOverride() = window; }

void setPaneStatusText(const QString& text) {
  if (QWidget* w = paneStatusWindow()) setWindowText(w, text);
}

const QImage& paneIconStrip() {
  static const QImage strip = [] {
    QImage image(QStringLiteral(":/views/paneIcons.png"));
    // If the picture does not load, a transparent strip of the same 1290 x 30 takes its place, so
    // cutting out icons stays within the image.
    if (image.isNull()) {
      image = QImage(paneIconSize * paneIconCount, paneIconSize, QImage::Format_ARGB32);
      image.fill(Qt::transparent);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }();
  return strip;
}

QString poolButtonsPath() {
  if (CRahmen* frame = mainFrame()) {
    const QString path =
        QString::fromStdString(frame->folders().program) + QStringLiteral("/Symbols/poolButtons.png");
    if (QFileInfo::exists(path)) return path;
  }
  return QStringLiteral(":/views/poolButtons.png");
}

QPixmap paneBackground(int width, int height) {
  // A pane not yet laid out may have size 0, which would give a null pixmap.
  width = std::max(1, width);
  height = std::max(1, height);
  if (CRahmen* frame = mainFrame()) return frame->createBackgroundBitmap(width, height);
  QPixmap pixmap(width, height);
  pixmap.fill(QColor(236, 236, 244));
  return pixmap;
}
