#include "views/panes/TonInfoWaveGroup.h"

#include <QMouseEvent>
#include <QPainter>

CTonInfoWaveGroup::CTonInfoWaveGroup(QWidget* panel) : m_panel(panel) {}
CTonInfoWaveGroup::~CTonInfoWaveGroup() = default;

int CTonInfoWaveGroup::layout(const CTonInfoWaveContext& ctx, int top, int) {
  m_ctx = ctx;
  m_top = top;
  m_bottom = top;
  return m_bottom;
}

void CTonInfoWaveGroup::endInteractions() {}
void CTonInfoWaveGroup::paint(QPainter&, QImage&) {}
void CTonInfoWaveGroup::timeCursorsMoved() {}
bool CTonInfoWaveGroup::mousePress(QMouseEvent*) { return false; }
bool CTonInfoWaveGroup::mouseMove(QMouseEvent*) { return false; }
bool CTonInfoWaveGroup::mouseRelease(QMouseEvent*) { return false; }
bool CTonInfoWaveGroup::mouseDoubleClick(QMouseEvent*) { return false; }
void CTonInfoWaveGroup::cancelMode() {}
std::optional<QCursor> CTonInfoWaveGroup::cursor() const { return std::nullopt; }
bool CTonInfoWaveGroup::interactionActive() const { return false; }
int CTonInfoWaveGroup::top() const { return m_top; }
void CTonInfoWaveGroup::stopBackgroundWork() {}
