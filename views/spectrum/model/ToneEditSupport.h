#pragma once
// What the tone-editing files share: the document's parts and the frame of
// an editing step (undo before, update after).
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "views/spectrum/model/SpectrumViewModel.h"
#include "views/spectrum/model/ToneEdit.h"

#include <string>
#include <vector>

namespace toneedit {

inline CToneTable& table(CSpectrumViewModel& view) { return *view.document()->toneTable(); }
// A document with a tone table and a spectrum.
bool usable(const CSpectrumViewModel& view);
bool isToneView(const CSpectrumViewModel& view);
// A stop-icon message.
void stop(const std::string& text);
CSpektrumSettings& settings();
std::vector<CToneRef> refsOf(const std::vector<CToneRange>& tones);
// Whether the entry names a cell of the table.
bool isCell(const CToneTable& t, int s, int c);
CToneNote* noteOf(CSpectrumViewModel& view, const CToneRange& tone);
// The tone's active segment (its range when it has none).
CToneRange segmentOf(const CToneTable& t, const CToneRange& tone);
// Tells the views, then records the step.
void pushUndo(CSpectrumViewModel& view, CUndoStep* step);
void pushToneUndo(CSpectrumViewModel& view, const std::string& title, int first, int last,
                  const std::vector<CToneRange>& tones, bool keepMarks = false);
void pushNoteUndo(CSpectrumViewModel& view, const std::string& title, const std::vector<CToneRange>& tones);
// Modified, the views updated with the hint, this view and the others
// repainted.
void finish(CSpectrumViewModel& view, int hint);
// The one tone under the mouse when the popup's rule holds: it is hit as a
// MIDI note, not dragged and not marked.
bool contextTone(const CSpectrumViewModel& view, CToneRange& tone);
// First and last sample over the tones' ranges; false for none.
bool boundsOf(const std::vector<CToneRange>& tones, int& first, int& last);
// Marks exactly these tones (each named by its first cell).
void markOnly(CSpectrumViewModel& view, const std::vector<CToneRange>& tones);
// The spectrum's sample period in seconds.
double samplePeriod(const CSpectrumViewModel& view);

}  // namespace toneedit
