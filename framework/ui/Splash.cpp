/*
 * Draws the start picture in code and shows it in a frameless window for a minimum time.
 * CSplashDlg takes its picture from loadBitmapResource() and its size from the picture.
 * CSplashScreen owns the dialog: show() puts it on screen and starts the clock, and
 * waitAndDestroy() blocks until the time is up before deleting it.
 */
#include "framework/ui/Splash.h"

#include "framework/ui/GdiPlus.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>
#include <thread>

namespace {

// The start picture: a spectrum over a dark ground with the program's name.
QImage makeStartPicture() {
  const int w = 625, h = 410;
  QImage img(w, h, QImage::Format_RGB32);
  QPainter g(&img);
  setSmoothDrawing(g);
  QLinearGradient ground(0, 0, 0, h);
  ground.setColorAt(0.0, QColor(12, 28, 60));
  ground.setColorAt(1.0, QColor(4, 70, 96));
  g.fillRect(img.rect(), ground);

  // Partials of a tone: bars whose height falls with the overtone number.
  const int base = 330;
  // Bars are 12 wide at a pitch of 22. For k = 1, x is 62 and the level about 163, so the bar runs
  // from y 167 down to 330; the last is centred at x 568, inside the width of 625.
  for (int k = 1; k <= 24; ++k) {
    const double x = 40 + k * 22.0;
    const double level = 200.0 / std::pow(k, 0.7) * (0.75 + 0.25 * std::cos(k * 1.3));
    QLinearGradient bar(0, base - level, 0, base);
    bar.setColorAt(0.0, QColor(255, 204, 0));
    bar.setColorAt(1.0, QColor(0, 160, 160, 120));
    g.fillRect(QRectF(x - 6, base - level, 12, level), bar);
  }
  // A damped sine around y 360: its amplitude falls from 18 at the left edge to about 5 at the
  // right.
  QPainterPath wave;
  for (int x = 0; x <= w; x += 2) {
    const double y = 360 + 18 * std::sin(x / 23.0) * std::exp(-x / 500.0);
    if (x == 0) wave.moveTo(x, y);
    else wave.lineTo(x, y);
  }
  g.strokePath(wave, QPen(QColor(160, 220, 255), 2));

  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(54);
  title.setBold(true);
  const QBrush white(Qt::white);
  drawTextAtBaseline(g, 40, 80, QStringLiteral("quintor sonolab"), &title, &white);
  QFont sub(QStringLiteral("Arial"));
  sub.setPixelSize(22);
  const QBrush light(QColor(190, 220, 240));
  drawTextAtBaseline(g, 44, 112, QStringLiteral("Version 2.0"), &sub, &light);
  // Ends painting before the image is handed out, so no painter is still active on it.
  g.end();
  return img;
}

}  // namespace

QImage loadBitmapResource(unsigned id) {
  if ((id & 0xFFFF) == 150) return makeStartPicture();
  return QImage();
}

CSplashDlg::CSplashDlg(unsigned bitmapId) : m_bitmapId(bitmapId) {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  m_picture = loadBitmapResource(m_bitmapId);
  // Without its picture the window keeps the size its layout was made for.
  const QSize size = m_picture.isNull() ? QSize(351, 194) : m_picture.size();
  setFixedSize(size);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
  }
}

void CSplashDlg::paintEvent(QPaintEvent*) {
  if (m_picture.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, m_picture);
}

// Destruction can block too, for whatever remains of the minimum time.
CSplashScreen::~CSplashScreen() { waitAndDestroy(); }

void CSplashScreen::show(unsigned bitmapId, double minSeconds) {
  waitAndDestroy();
  m_minSeconds = minSeconds;
  m_dlg = new CSplashDlg(bitmapId);
  m_dlg->show();
  // Paints now instead of waiting for an event loop, which may not be running yet. The
  // processEvents() call then lets window system events through but holds back user input.
  m_dlg->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  m_watch.reset();
  m_watch.start();
}

void CSplashScreen::waitAndDestroy() {
  // The pointer is cleared after the delete, so show() and the destructor can call this whether or
  // not a splash is up.
  if (!m_dlg) return;
  while (m_watch.getSeconds() < m_minSeconds) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  delete m_dlg;
  m_dlg = nullptr;
}
