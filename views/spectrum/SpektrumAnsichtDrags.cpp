// Dragging boxes, bar lines, the rubber band and the time range; the key
// audition, the visibility drag and the new tone's bounds.
#include "views/spectrum/SpektrumAnsicht.h"

bool CSpektrumAnsicht::pressBox(const CMousePos&) { return false; }
void CSpektrumAnsicht::moveBoxDrag(const CMousePos&) {}
void CSpektrumAnsicht::endBoxDrag(bool) {}
bool CSpektrumAnsicht::startBarLineDrag(const CMousePos&) { return false; }
void CSpektrumAnsicht::moveBarLineDrag(const CMousePos&) {}
void CSpektrumAnsicht::endBarLineDrag(bool) {}
void CSpektrumAnsicht::startRubberBand(const CMousePos&) {}
void CSpektrumAnsicht::moveRubberBand(const CMousePos&) {}
void CSpektrumAnsicht::endRubberBand(bool) {}
void CSpektrumAnsicht::updateRangeMark(int, bool, bool, bool) {}
void CSpektrumAnsicht::moveRangeDrag(const CMousePos&) {}
void CSpektrumAnsicht::endRangeDrag(bool) {}
void CSpektrumAnsicht::getBeatSegment(int sample, int& first, int& last, int& chordIndex, bool) const {
  first = last = sample;
  chordIndex = -1;
}
void CSpektrumAnsicht::startKeyAudition(const CMousePos&) {}
void CSpektrumAnsicht::moveKeyAudition(const CMousePos&) {}
void CSpektrumAnsicht::endKeyAudition(bool) {}
void CSpektrumAnsicht::startVisibilityDrag(const CMousePos&) {}
void CSpektrumAnsicht::moveVisibilityDrag(const CMousePos&) {}
void CSpektrumAnsicht::endVisibilityDrag(bool) {}
void CSpektrumAnsicht::startNewToneDrag(const CMousePos&) {}
void CSpektrumAnsicht::moveNewToneDrag(const CMousePos&) {}
void CSpektrumAnsicht::endNewToneDrag(bool) {}
