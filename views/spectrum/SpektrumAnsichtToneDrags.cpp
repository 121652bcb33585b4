// Dragging MIDI notes and wave lines; inserting a note by click.
#include "views/spectrum/SpektrumAnsicht.h"

void CSpektrumAnsicht::pressTone(const CMousePos&) {}
void CSpektrumAnsicht::startToneDrag(int, int, bool, bool, bool) {}
void CSpektrumAnsicht::moveToneDrag(const CMousePos&) {}
void CSpektrumAnsicht::endToneDrag(bool) {}
void CSpektrumAnsicht::insertNoteByClick(const CMousePos&, bool, bool) {}
