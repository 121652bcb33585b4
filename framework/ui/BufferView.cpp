#include "framework/ui/BufferView.h"

#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {
// Qt shows a 32-bit buffer as opaque only with the top byte set; pixel
// writers of the buffer may leave it 0.
void makeOpaque(QImage& image) {
  auto* p = reinterpret_cast<uint32_t*>(image.bits());
  const size_t n = static_cast<size_t>(image.width()) * image.height();
  for (size_t i = 0; i < n; ++i) p[i] |= 0xFF000000u;
}

// Null when there is no room for it.
std::unique_ptr<QImage> makeBuffer(int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  auto image = std::make_unique<QImage>(newPaintImage(w, h, QImage::Format_RGB32));
  if (image->isNull()) return nullptr;
  return image;
}
}  // namespace

// ---- CBufferView ----

CBufferView::CBufferView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

CBufferView::~CBufferView() = default;

void CBufferView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  m_width = width();
  m_height = height();
  m_buffer = makeBuffer(m_width, m_height);
}

void CBufferView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  // A buffer that could not be made (Qt makes a null image when memory runs
  // out) is tried again; without one nothing is drawn.
  if (!m_buffer || m_buffer->isNull()) m_buffer = makeBuffer(m_width, m_height);
  if (!m_buffer) return;
  {
    CDC mem(m_buffer.get());
    OnDrawBuffer(&mem);
  }
  p.drawImage(0, 0, *m_buffer);
}

// ---- CGutScrollView ----

CGutScrollView::CGutScrollView(QWidget* parent) : QAbstractScrollArea(parent) {}

bool CGutScrollView::doMouseWheel(Qt::KeyboardModifiers modifiers, int delta, QPoint) {
  if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) return false;
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  const bool vertical = v->isEnabled() && v->maximum() > 0;
  QScrollBar* bar = vertical ? v : h;
  if (!bar->isEnabled() || bar->maximum() <= 0) return false;
  const int lines = -delta * QApplication::wheelScrollLines() / 120;
  const int page = vertical ? m_pageDev.height() : m_pageDev.width();
  int d = lines * (vertical ? m_lineDev.height() : m_lineDev.width());
  d = std::clamp(d, -page, page);
  return OnScrollBy(vertical ? QSize(0, d) : QSize(d, 0), true);
}

void CGutScrollView::wheelEvent(QWheelEvent* e) {
  if (doMouseWheel(e->modifiers(), e->angleDelta().y(), e->position().toPoint()))
    e->accept();
  else
    e->ignore();
}

// ---- CScrollBufferView ----

CScrollBufferView::CScrollBufferView(QWidget* parent) : CGutScrollView(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAttribute(Qt::WA_NoSystemBackground);
}

CScrollBufferView::~CScrollBufferView() = default;

void CScrollBufferView::setOwnScrolling(bool own, bool notify) {
  m_ownScrolling = own;
  m_notify = own && notify;
}

CDibBitmap* CScrollBufferView::getDibBuffer() const { return m_dib.get(); }

const QImage* CScrollBufferView::getBuffer() const {
  return m_dib ? &m_dib->image() : m_buffer.get();
}

QPoint CScrollBufferView::getScrollPosition() const {
  return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

int CScrollBufferView::getHorzScrollLimit() const {
  const QScrollBar* b = horizontalScrollBar();
  return b->isEnabled() ? b->maximum() : 0;
}

int CScrollBufferView::getVertScrollLimit() const {
  const QScrollBar* b = verticalScrollBar();
  return b->isEnabled() ? b->maximum() : 0;
}

void CScrollBufferView::sendNotify() {
  if (m_ownScrolling && m_notify) OnScrollNotify();
}

void CScrollBufferView::setBarValues(int x, int y) {
  m_settingBars = true;
  horizontalScrollBar()->setValue(x);
  verticalScrollBar()->setValue(y);
  m_settingBars = false;
}

void CScrollBufferView::setScrollSizes(int mapMode, QSize total, QSize page, QSize line) {
  const int oldMode = m_mapMode;
  m_mapMode = mapMode;
  m_totalLog = total;
  m_totalDev = QSize(total.width(), std::abs(total.height()));
  m_pageDev = QSize(page.width(), std::abs(page.height()));
  m_lineDev = QSize(line.width(), std::abs(line.height()));
  if (m_pageDev.width() == 0) m_pageDev.setWidth(m_totalDev.width() / 10);
  if (m_pageDev.height() == 0) m_pageDev.setHeight(m_totalDev.height() / 10);
  if (m_lineDev.width() == 0) m_lineDev.setWidth(m_pageDev.width() / 10);
  if (m_lineDev.height() == 0) m_lineDev.setHeight(m_pageDev.height() / 10);
  horizontalScrollBar()->setEnabled(true);
  verticalScrollBar()->setEnabled(true);
  updateBars();
  if (oldMode != mapMode) viewport()->update();
}

void CScrollBufferView::updateBars() {
  if (m_inUpdateBars) return;
  m_inUpdateBars = true;
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  // Showing or hiding a bar changes the client size: settle in a few passes.
  for (int pass = 0; pass < 3; ++pass) {
    const QSize client = viewport()->size();
    m_settingBars = true;
    h->setRange(0, std::max(0, m_totalDev.width() - client.width()));
    h->setPageStep(std::max(1, client.width()));
    h->setSingleStep(std::max(1, m_lineDev.width()));
    v->setRange(0, std::max(0, m_totalDev.height() - client.height()));
    v->setPageStep(std::max(1, client.height()));
    v->setSingleStep(std::max(1, m_lineDev.height()));
    m_settingBars = false;
    if (viewport()->size() == client) break;
  }
  m_inUpdateBars = false;
  scrollToDevicePosition(getScrollPosition());
}

void CScrollBufferView::scrollToDevicePosition(QPoint device) {
  setBarValues(device.x(), device.y());
  viewport()->update();
  sendNotify();
}

void CScrollBufferView::scrollToPosition(QPoint logical) {
  // Every view of the program maps logical to device units one to one.
  const int x = std::clamp(logical.x(), 0, getHorzScrollLimit());
  const int y = std::clamp(logical.y(), 0, getVertScrollLimit());
  scrollToDevicePosition(QPoint(x, y));
}

void CScrollBufferView::setScaleToFitSize(QSize total) {
  m_mapMode = MM_SCALETOFIT;
  m_totalLog = total;
  setBarValues(0, 0);
  horizontalScrollBar()->setEnabled(false);
  verticalScrollBar()->setEnabled(false);
  m_totalDev = viewport()->size();
  updateBars();
  viewport()->update();
}

bool CScrollBufferView::OnScrollBy(QSize scroll, bool doScroll) {
  const QScrollBar* h = horizontalScrollBar();
  const QScrollBar* v = verticalScrollBar();
  const int cx = h->isEnabled() && h->maximum() > 0 ? scroll.width() : 0;
  const int cy = v->isEnabled() && v->maximum() > 0 ? scroll.height() : 0;
  const int x = std::clamp(h->value() + cx, 0, getHorzScrollLimit());
  const int y = std::clamp(v->value() + cy, 0, getVertScrollLimit());
  if (x == h->value() && y == v->value()) return false;
  if (!doScroll) return true;
  setBarValues(x, y);
  viewport()->update();
  sendNotify();
  return true;
}

void CScrollBufferView::scrollContentsBy(int, int) {
  // A bar moved by the user: repaint everything, nothing is scrolled.
  viewport()->update();
  if (!m_settingBars) sendNotify();
}

void CScrollBufferView::resizeEvent(QResizeEvent* e) {
  CGutScrollView::resizeEvent(e);
  if (m_mapMode == MM_SCALETOFIT)
    setScaleToFitSize(m_totalLog);
  else
    updateBars();
  m_width = viewport()->width();
  m_height = viewport()->height();
  if (m_dibFlag) {
    m_buffer.reset();
    m_dib = std::make_unique<CDibBitmap>();
    m_dib->create(m_width, m_height);
  } else {
    m_dib.reset();
    m_buffer = makeBuffer(m_width, m_height);
  }
}

void CScrollBufferView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  // No surface to be had (memory short): nothing is drawn.
  if (!p.isActive()) return;
  if (!m_dibFlag && !m_buffer) m_buffer = makeBuffer(m_width, m_height);
  if (m_dib && m_dib->image().isNull()) m_dib->create(m_width, m_height);
  QImage* image = m_dib ? &m_dib->image() : m_buffer.get();
  if (!image || image->isNull()) return;
  const QPoint pos = getScrollPosition();
  {
    CDC mem(image);
    if (!drawsWholeBuffer(pos.x(), pos.y())) mem.fillRect(image->rect(), toQColor(m_backColor));
    if (m_viewportMode) mem.translate(-pos.x(), -pos.y());
    OnDrawBuffer(&mem, pos.x(), pos.y());
  }
  if (m_dib) makeOpaque(*image);
  p.drawImage(0, 0, *image);
}
