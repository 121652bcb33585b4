// The mouse in the wave-line group: separators, time range, playback,
// free-hand drawing and the intensity drag.
#include "audio/Interpolator.h"
#include "audio/PitchMath.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/DocServices.h"
#include "documents/WaveDok.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"
#include "views/panes/SpektrumKlav.h"
#include "views/panes/SpektrumNoten.h"
#include "views/panes/SpektrumRegelung.h"
#include "views/panes/TonInfoWaveGroup.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Turns mouse events into changes of the section heights, the time range, playback, the diagram
// intensity and the tone's wave line. A press picks at most one drag and records it in m_sepDrag,
// m_rangeDrag, m_intensityDrag or m_freehand; moves go to that drag, and the release ends it.
// Range and intensity are written on every move, whereas a separator or a drawn line takes effect
// only on release. The mouse handlers return true when they have used the event. Stored cell
// indices are used only through table(), which gives null once they are out of date.
constexpr int kMouseMinSection = 18;
constexpr int kKeyF = 'F';

// The free-hand cursors: a pen (drawing) and a pen with a ruler (lines),
// hot spot at the pen's tip.
QCursor freehandCursor(int mode) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap goes into the cursor.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen outline(Qt::white, 3);
    QPen ink(Qt::black, 1);
    const QPolygon pen({QPoint(1, 1), QPoint(4, 2), QPoint(16, 14), QPoint(14, 16), QPoint(2, 4)});
    // A wide white pass under a thin black one keeps the cursor visible on dark and light
    // diagrams.
    for (const QPen& pp : {outline, ink}) {
      p.setPen(pp);
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(pen);
      if (mode == 2) {
        p.drawLine(6, 24, 28, 24);
        p.drawLine(6, 21, 6, 27);
        p.drawLine(28, 21, 28, 27);
      } else {
        p.drawLine(5, 26, 10, 22);
        p.drawLine(10, 22, 16, 26);
        p.drawLine(16, 26, 24, 20);
      }
    }
    p.fillRect(1, 1, 2, 2, Qt::black);
  }
  return QCursor(pm, 1, 1);
}

// The level code of the first level not below v; none above the table's
// top gives the highest code, below 0 the code of 0.
uint8_t levelCodeNotBelow(double v) {
  // Written as a negated comparison so that a NaN becomes 0 too; the search below could not order
  // it.
  if (!(v > 0.0)) v = 0.0;
  const double* end = levelValues + 256;
  // The search needs levelValues in ascending order. A value between two entries gets the code of
  // the upper one.
  const double* it = std::lower_bound(levelValues, end, v);
  // Without this test index 256 would wrap to code 0 in the uint8_t.
  if (it == end) return 255;
  return uint8_t(it - levelValues);
}

}  // namespace

// ---- Dispatch -------------------------------------------------------------------

bool CTonInfoWaveGroup::mousePress(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const int x = pt.x(), y = pt.y();
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (e->button() == Qt::LeftButton) {
    // The pool comes first, so a press on a button cannot start anything else.
    if (m_ctx.usable && m_pool.OnLButtonDown(mods, x, y)) return true;
    // A left press during another drag, such as an intensity drag with the right button, is
    // swallowed so that two drags never run at once.
    if (interactionActive()) return true;
    // Brings m_hoverSep up to date for this very point, since the last move may have been
    // elsewhere.
    hover(x, y);
    if (m_hoverSep >= 0) {
      m_sepDrag = m_hoverSep;
      // Mouse and line positions are both kept, so a line grabbed 2 pixels off does not jump to
      // the pointer.
      m_sepDragStartMouse = y;
      m_sepDragStartY = m_sepDragY = m_sepY[size_t(m_sepDrag)];
      repaint();
      return true;
    }
    // The single-wave flag guarantees the area and cells that the rest of the branch works with.
    if (!m_ctx.usable || !m_ctx.singleWave) return false;
    const int d = hitDiagram(x, y);
    if (d < 0) return false;
    const int s = xToSample(x);
    // The margins beside the tone can map to samples outside the spectrum. Such a press is used up
    // without any effect.
    if (s < 0 || s >= samplesOfSpectrum()) return true;
    const int mode = (d == 1 || d == 2) && m_ctx.freehandModes ? (*m_ctx.freehandModes)[size_t(d)] : 0;
    // A drawing mode takes precedence over the F key, which in turn takes precedence over Alt and
    // the range drag.
    if (mode == 1 || mode == 2) startFreehand(d, x, y, s);
    else if (m_ctx.view && m_ctx.view->keyState().isDown(kKeyF)) m_ctx.view->toggleMarkLineFixed();
    else if (!(mods & Qt::AltModifier)) startRangeDrag(s, (mods & Qt::ShiftModifier) != 0);
    else if (m_ctx.view) {
      m_ctx.view->playback().setPlayCursor(s, true, false, false);
      repaint();
    }
    chooseCursor(x, y);
    return true;
  }
  if (e->button() == Qt::RightButton) {
    // The drag writes into the config, so it cannot start without one.
    if (interactionActive() || !m_ctx.usable || !m_ctx.singleWave || !m_ctx.config) return false;
    const int d = hitDiagram(x, y);
    // The amplitude diagram has no intensity setting and leaves the press to the panel.
    if (d != 0 && d != 2) return false;
    m_intensityDrag = d;
    m_intensityStartY = y;
    m_intensityStart = d == 0 ? m_ctx.config->m_dOvertoneIntensity : m_ctx.config->m_dPitchIntensity;
    m_cursor = QCursor(Qt::PointingHandCursor);
    repaint();
    return true;
  }
  if (e->button() == Qt::MiddleButton) {
    if (interactionActive() || !m_ctx.usable || !m_ctx.singleWave || !m_ctx.view) return false;
    if (hitDiagram(x, y) < 0) return false;
    // The middle button switches between modes 1 and 0; from another mode it goes to 1.
    m_ctx.view->setPlayMode(m_ctx.view->model().m_playMode != 1 ? 1 : 0, 0);
    repaint();
    return true;
  }
  return false;
}

bool CTonInfoWaveGroup::mouseMove(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const int x = pt.x(), y = pt.y();
  // The pool keeps the move only while one of its buttons is held down, otherwise separators and
  // diagrams get it as well.
  if (m_ctx.usable && m_pool.OnMouseMove(e->modifiers(), x, y) && m_pool.getPressedId() >= 0) return true;
  if (m_sepDrag >= 0) {
    const int minY = m_labelTop[size_t(m_sepDrag)] + kMouseMinSection;
    // Only the feedback line moves here. It stops 18 pixels below the section's label, the same
    // minimum that layoutSections() applies.
    m_sepDragY = std::max(minY, m_sepDragStartY + y - m_sepDragStartMouse);
    m_cursor = QCursor(Qt::SizeVerCursor);
    repaint();
    return true;
  }
  if (m_rangeDrag) {
    moveRangeDrag(x);
    chooseCursor(x, y);
    return true;
  }
  if (m_intensityDrag >= 0) {
    moveIntensityDrag(y);
    return true;
  }
  if (m_freehand >= 0) {
    moveFreehand(x, y);
    // Keeps the values in the status line current; the pen cursor stays as it is because
    // chooseCursor() is not called.
    hover(x, y);
    return true;
  }
  hover(x, y);
  chooseCursor(x, y);
  // Moves between the group's upper and lower edge count as used even where they hit nothing.
  return m_hoverSep >= 0 || (y >= m_top && y < m_bottom);
}

bool CTonInfoWaveGroup::mouseRelease(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    // The pool gets the release wherever the pointer is, so a button pressed earlier is not left
    // held.
    if (m_pool.getPressedId() >= 0) {
      m_pool.OnLButtonUp(e->modifiers(), pt.x(), pt.y());
      return true;
    }
    if (m_sepDrag >= 0) {
      const int section = m_sepDrag;
      const int height = std::max(kMouseMinSection, m_sepDragY - m_labelTop[size_t(section)]);
      // The drag ends and the height is stored before relayout(), because the new layout cancels
      // running drags and reads the heights. A line dropped at 275 under a label at 125 gives 150.
      m_sepDrag = -1;
      if (m_ctx.sectionHeights) (*m_ctx.sectionHeights)[size_t(section)] = height;
      repaint();
      if (relayout) relayout();
      return true;
    }
    if (m_rangeDrag) {
      // Nothing is left to apply, as moveRangeDrag() has already written the range to the view's
      // model.
      m_rangeDrag = false;
      return true;
    }
    if (m_freehand >= 0) {
      finishFreehand();
      return true;
    }
    return false;
  }
  if (e->button() == Qt::RightButton && m_intensityDrag >= 0) {
    m_intensityDrag = -1;
    m_cursor.reset();
    repaint();
    return true;
  }
  return false;
}

bool CTonInfoWaveGroup::mouseDoubleClick(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || interactionActive() || !m_ctx.usable || !m_ctx.singleWave || !m_ctx.view)
    return false;
  const QPoint pt = e->position().toPoint();
  if (hitDiagram(pt.x(), pt.y()) < 0) return false;
  const int s = xToSample(pt.x());
  if (s < 0 || s >= samplesOfSpectrum()) return true;
  // In mode 2 a double click goes back to mode 0 and leaves the play cursor alone; in other modes
  // it first moves the cursor to the clicked sample.
  if (m_ctx.view->model().m_playMode != 2) {
    m_ctx.view->playback().setPlayCursor(s, true, false, false);
    m_ctx.view->setPlayMode(2, 1);
  } else {
    m_ctx.view->setPlayMode(0, 0);
  }
  repaint();
  return true;
}

void CTonInfoWaveGroup::cancelMode() {
  m_pool.OnCancelMode();
  // Read before the flags are cleared, since afterwards there would be nothing to tell that a
  // repaint is due. A pending separator position and a drawn line are dropped, but a range or
  // intensity already written stays.
  const bool active = interactionActive();
  m_sepDrag = -1;
  m_rangeDrag = false;
  m_intensityDrag = -1;
  m_freehand = -1;
  m_fhSamples.clear();
  m_fhValues.clear();
  m_fhPoints.clear();
  if (active) repaint();
}

// ---- Hover and cursor -------------------------------------------------------------

void CTonInfoWaveGroup::hover(int x, int y) {
  // Finds the separator under the pointer, writes the time and value there to the status line and
  // lets the view's mark line follow. A separator is caught within 2 pixels above or below; they
  // lie at least 23 apart, so no two match together.
  m_hoverSep = -1;
  if (m_ctx.usable)
    for (int i = 0; i < 3; ++i)
      if (std::abs(y - m_sepY[size_t(i)]) <= 2 && x >= m_left + 5 && x <= m_right - 6) m_hoverSep = i;
  if (m_hoverSep >= 0 || !m_ctx.usable || !m_ctx.singleWave) return;
  int d = hitDiagram(x, y);
  // While drawing, the diagram where the line began stays in charge even if the pointer leaves it.
  if (m_freehand >= 0) d = m_freehand;
  if (d < 0) return;
  // The same offset as in xToSample(), but counted in columns from the start of the tone.
  const int column = x - m_axisLeft - 15 + m_scrollPos;
  // The scale is rebuilt only on demand and must be current before the conversion below.
  updateTimeScale();
  const double tTone = m_timeScale.pixelToValue(column);
  // Time from the start of the recording: a tone starting at sample 200 with a period of 0.01 s
  // adds 2 s.
  const double tAbs = samplePeriod() * m_area[0] + tTone;
  const int s = xToSample(x);
  const QRect& r = m_diag[size_t(d)];
  const int bottom = r.top() + r.height() - 1;
  QString text;
  if (d == 0) {
    // The height is divided into 16 bands from the bottom. In a diagram 37 pixels high, 10 pixels
    // above the bottom row gives 160 / 37, band 4, shown as number 5.
    const int band = std::clamp(int((bottom - y) * 16.0 / std::max(1, r.height())), 0, 15);
    text = band == 0 ? QString::asprintf("t (Ton) = %.3f s, t (abs) = %.3f s, 1. Oberton (Grundton)", tTone, tAbs)
                     : QString::asprintf("t (Ton) = %.3f s, t (abs) = %.3f s, %d. Oberton", tTone, tAbs, band + 1);
    const CToneTable* t = table();
    // The pointer may be beside the tone or over a sample without a cell; the text then ends after
    // the times and the number.
    if (t && s >= m_area[0] && s <= m_area[2] && size_t(s - m_area[0]) < m_cells.size() &&
        m_cells[size_t(s - m_area[0])] >= 0) {
      const CTableTone& cell = t->getCell(s, m_cells[size_t(s - m_area[0])]);
      COTStructure ot;
      cell.otCodes[m_ctx.editProfile].decode(ot);
      // The decoded structure is scaled by the tone's wave amplitude at this sample before a band
      // is read.
      ot.scale(cell.getWaveAmpl(m_ctx.editProfile, -1));
      text += QString::asprintf(":   Ampl = %.4f", ot[band]);
    }
  } else if (d == 1) {
    text = QString::asprintf("t (Ton) = %.3f s, t (abs) = %.3f s, Ampl = %.4f", tTone, tAbs, freehandValue(1, y));
  } else {
    const double pitch = freehandValue(2, y);
    const double stdPitch = m_ctx.doc && m_ctx.doc->m_dStdPitch > 0 ? m_ctx.doc->m_dStdPitch : 440.0;
    text = QString::asprintf("t (Ton) = %.3f s, t (abs) = %.3f s, Ton = %.2f = %s, f = %.1f Hz", tTone, tAbs, pitch,
                             formatPitchCents(pitch).c_str(), pitchToFrq(stdPitch, pitch));
  }
  setStatus(text);
  // While a line is drawn, or outside the spectrum, the mark line stays put.
  if (m_freehand >= 0 || !m_ctx.view || s < 0 || s >= samplesOfSpectrum()) return;
  const int mode = (d == 1 || d == 2) && m_ctx.freehandModes ? (*m_ctx.freehandModes)[size_t(d)] : 0;
  // Nor does it move over a diagram whose drawing mode is switched on.
  if (mode != 0) return;
  m_ctx.view->playback().setMarkLine(s, false);
  if (d == 2) {
    // A sample within the spectrum implies a table and so a document, hence no test for null.
    const double stdPitch = m_ctx.doc->m_dStdPitch > 0 ? m_ctx.doc->m_dStdPitch : 440.0;
    m_ctx.view->playback().setHoverTone(s, -1, pitchToFrq(stdPitch, freehandValue(2, y)));
  }
  repaint();
}

// Running drags and separators come before the diagram's own cursor. m_hoverSep must be current,
// so hover() has to run first for a new point.
void CTonInfoWaveGroup::chooseCursor(int x, int y) {
  if (m_hoverSep >= 0 || m_sepDrag >= 0) m_cursor = QCursor(Qt::SizeVerCursor);
  else if (m_rangeDrag) m_cursor = QCursor(Qt::CrossCursor);
  else if (m_intensityDrag >= 0) m_cursor = QCursor(Qt::PointingHandCursor);
  else if (const int d = m_ctx.usable ? hitDiagram(x, y) : -1; d >= 0) {
    const int mode = (d == 1 || d == 2) && m_ctx.freehandModes ? (*m_ctx.freehandModes)[size_t(d)] : 0;
    if (mode == 1 || mode == 2) {
      // Built at first use, when the GUI needed for pixmaps is running, and then kept; index 0 is
      // mode 1.
      static const QCursor cursors[2] = {freehandCursor(1), freehandCursor(2)};
      m_cursor = cursors[mode - 1];
    } else {
      m_cursor = QCursor(Qt::CrossCursor);
    }
  } else {
    m_cursor.reset();
  }
}

// ---- Time range -------------------------------------------------------------------

void CTonInfoWaveGroup::startRangeDrag(int s, bool shift) {
  if (!m_ctx.view) return;
  const CSpectrumViewModel& v = m_ctx.view->model();
  const bool hasRange = v.m_rangeMarkOn;
  if (shift && hasRange) {
    // Shift moves the nearer end and anchors the farther one: with a range of 100 to 200, a press
    // at 180 keeps 100 and gives 100 to 180. At equal distance the end of the range is the anchor.
    m_rangeAnchor = std::abs(s - v.m_rangeStart) > std::abs(s - v.m_rangeEnd) ? v.m_rangeStart : v.m_rangeEnd;
    m_rangeNew = true;
  } else {
    m_rangeAnchor = s;
    // False for a press inside the present range, which lets a plain click there switch the range
    // off.
    m_rangeNew = !(hasRange && s >= v.m_rangeStart && s <= v.m_rangeEnd);
  }
  m_rangeDrag = true;
  // Applies the press at once. Since s came from xToSample() it is the first sample of its column,
  // and the way through x gives the same sample back.
  moveRangeDrag(sampleToX(s));
}

void CTonInfoWaveGroup::moveRangeDrag(int x) {
  if (!m_ctx.view) return;
  CSpectrumViewModel& v = m_ctx.view->model();
  // The pointer may leave the diagram during the drag. The inner maximum keeps the bounds in order
  // when there are no samples.
  const int s = std::clamp(xToSample(x), 0, std::max(0, samplesOfSpectrum() - 1));
  const int first = std::min(m_rangeAnchor, s), last = std::max(m_rangeAnchor, s);
  bool on = true;
  // A click inside the old range removes it, while a click elsewhere marks a single sample.
  if (!m_rangeNew && first == last) on = false;
  // A fixed mark line stays where it is, and the sound and keyboard are not refreshed with it.
  if (!v.m_markLineFixed) {
    m_ctx.view->playback().setMarkLine(s, false);
    m_ctx.view->updateSound();
    if (CSpektrumKlav* klav = m_ctx.view->getKlav()) klav->repaint();
  }
  v.m_rangeMarkOn = on;
  v.m_rangeStart = first;
  v.m_rangeEnd = last;
  // The group's copy dates from the last layout and has to follow, because no new layout runs
  // during the drag.
  m_ctx.rangeOn = on;
  m_ctx.rangeFirst = first;
  m_ctx.rangeLast = last;
  m_ctx.view->invalidateView();
  if (CSpektrumNoten* noten = m_ctx.view->getNoten()) noten->redraw();
  const double period = samplePeriod();
  // Both end samples belong to the range, hence the extra 1: samples 100 to 199 at 0.01 s are
  // 1.000 s long.
  setStatus(QString::asprintf("Bereich: %.3f s - %.3f s (Länge = %.3f s)", first * period, last * period,
                              (last - first + 1) * period));
  repaint();
}

// ---- Intensity ----------------------------------------------------------------------

void CTonInfoWaveGroup::moveIntensityDrag(int y) {
  if (!m_ctx.config) return;
  // Works from the value at the press and the total distance, so rounding does not add up over the
  // moves. One pixel is one position of the control's scale, and a start of 0 counts as 0.001.
  const int pos = CSpektrumRegelung::VisibilityToPos(std::max(m_intensityStart, 0.001)) + y - m_intensityStartY;
  double v = roundToDecimals(CSpektrumRegelung::PosToVisibility(pos), 3);
  // The low end of the scale means off, so a drag can reach a true zero.
  if (v <= 0.001) v = 0.0;
  // The settings dialog takes no more than this.
  v = std::clamp(v, 0.0, 10000.0);
  (m_intensityDrag == 0 ? m_ctx.config->m_dOvertoneIntensity : m_ctx.config->m_dPitchIntensity) = v;
  setStatus(QString::asprintf("Intensitätsfaktor: %.3f", v));
  repaint();
}

// ---- Free-hand drawing --------------------------------------------------------------

double CTonInfoWaveGroup::freehandValue(int d, int y) const {
  // Reads scales that exist only for a shown diagram, so d must be 1 or 2 and come from
  // hitDiagram() or a running stroke.
  const QRect& r = m_diag[size_t(d)];
  if (d == 1) return m_amplScale.pixelToValue(r.top() + r.height() - 1 - y);
  return m_pitchFormat.getPitch(m_pitchBaseRow - y);
}

void CTonInfoWaveGroup::startFreehand(int d, int x, int y, int s) {
  m_freehand = d;
  // Needs freehandModes to be set, which holds because the caller took a mode of 1 or 2 from it.
  // The copy fixes the mode for the whole stroke.
  m_freehandMode = (*m_ctx.freehandModes)[size_t(d)];
  const double v = freehandValue(d, y);
  m_fhSamples.assign(1, s);
  m_fhValues.assign(1, v);
  m_fhPoints.assign(1, QPoint(x, y));
  // A line starts with both ends on the same point; moveFreehand() then moves only the second.
  if (m_freehandMode == 2) {
    m_fhSamples.push_back(s);
    m_fhValues.push_back(v);
    m_fhPoints.emplace_back(x, y);
  }
  repaint();
}

void CTonInfoWaveGroup::moveFreehand(int x, int y) {
  const int s = xToSample(x);
  const double v = freehandValue(m_freehand, y);
  if (m_freehandMode == 2) {
    m_fhSamples.back() = s;
    m_fhValues.back() = v;
    m_fhPoints.back() = QPoint(x, y);
  } else if (s < m_fhSamples.front()) {
    m_fhSamples.insert(m_fhSamples.begin(), s);
    m_fhValues.insert(m_fhValues.begin(), v);
    m_fhPoints.insert(m_fhPoints.begin(), QPoint(x, y));
  } else if (s > m_fhSamples.back()) {
    m_fhSamples.push_back(s);
    m_fhValues.push_back(v);
    m_fhPoints.emplace_back(x, y);
  }
  repaint();
}

void CTonInfoWaveGroup::finishFreehand() {
  const int d = m_freehand, mode = m_freehandMode;
  // The stroke is taken out and the state reset before it is applied, so view updates set off by
  // applyFreehand() find no drawing in progress.
  std::vector<int> samples = std::move(m_fhSamples);
  std::vector<double> values = std::move(m_fhValues);
  m_freehand = -1;
  m_fhSamples.clear();
  m_fhValues.clear();
  m_fhPoints.clear();
  applyFreehand(d, mode, std::move(samples), std::move(values));
  repaint();
}

void CTonInfoWaveGroup::applyFreehand(int d, int mode, std::vector<int> samples, std::vector<double> values) {
  CSpektrumDok* doc = m_ctx.doc;
  CToneTable* laidOut = this->table();
  // If tones have been entered since the layout, the table is null and the stroke is dropped,
  // because the cell indices no longer fit.
  if (!laidOut || samples.empty() || (d != 1 && d != 2)) return;
  CToneTable& table = *laidOut;
  const int k = m_ctx.editProfile;

  notifyDocViews(doc);
  const std::string title = std::string("Wave-Verlauf - ") + (d == 1 ? "Ampl " : "Tonhöhe ") +
                            (mode == 1 ? "Frei-Hand-Zeichnen" : "Frei-Hand-Linie");
  // Pushed before the first cell is written, so that the step can take in the old values. It spans
  // the whole tone, not just the drawn part.
  docUndoCache().pushStep(new CSpektrumUndoTones(doc, title, m_area[0], m_area[2], {}, false, false));

  if (mode == 2 && samples.size() == 2) {
    // A vertical line leaves one sample with two values, and their mean is taken: 0.2 and 0.4 give
    // 0.3.
    if (samples[0] == samples[1]) {
      values = {(values[0] + values[1]) / 2.0};
      // The values are merged first and the sample list is then cut to match, so both keep the
      // same length.
      samples = {samples[0]};
    } else if (samples[0] > samples[1]) {
      // A line drawn from right to left is turned round, values included, so that the samples
      // ascend.
      std::swap(samples[0], samples[1]);
      std::swap(values[0], values[1]);
    }
  }
  std::vector<double> xs(samples.begin(), samples.end());
  CInterLinExt inter;
  inter.init(xs, values);

  int firstChan = 0, lastChan = 0;
  if (m_ctx.view) m_ctx.view->model().getChannelRange(firstChan, lastChan);
  const int numChan = table.getNumChan();
  // The view's choice is limited to the channels the table has, the last one first so that the
  // first cannot exceed it. A range of 0 to 1 with one channel becomes 0 to 0.
  lastChan = std::min(lastChan, numChan - 1);
  firstChan = std::min(firstChan, lastChan);

  // Parts drawn before or after the tone are cut off.
  for (int s = std::max(samples.front(), m_area[0]); s <= std::min(samples.back(), m_area[2]); ++s) {
    const size_t i = size_t(s - m_area[0]);
    // Ends at the first sample without a cell; samples behind such a gap keep their values.
    if (i >= m_cells.size() || m_cells[i] < 0) break;
    CTableTone& cell = table.getCell(s, m_cells[i]);
    const double v = inter.eval(double(s));
    if (d == 2) {
      // Pitch has one code per profile, so the channel range plays no part.
      cell.pitchCodes[k] = encodeRange16(3, v);
      continue;
    }
    // A stroke may run below the diagram, where the amplitude would be negative.
    const double a = std::max(0.0, v);
    // With one channel chosen, its level is set directly and other channels keep theirs.
    if (firstChan == lastChan) {
      cell.levelCodes[k][firstChan] = levelCodeNotBelow(a);
      continue;
    }
    const double combined = cell.getWaveAmpl(k, -1);
    // A silent sample has no balance to keep and would mean a division by zero, so both channels
    // get the drawn value.
    if (combined == 0.0) {
      cell.levelCodes[k][0] = cell.levelCodes[k][1] = levelCodeNotBelow(a);
    } else {
      for (int c = 0; c < 2; ++c)
        cell.levelCodes[k][c] = levelCodeNotBelow(decodeLevel(cell.levelCodes[k][c]) * a / combined);
    }
  }
  doc->setModified();
  doc->UpdateAllViews(nullptr, 15, nullptr);
}
