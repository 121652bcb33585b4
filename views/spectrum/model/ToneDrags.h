#pragma once
// Dragging the marked tones' MIDI notes and wave lines with the left
// button, and a MIDI note inserted by a click with V or B. Qt-free: the
// view passes the pointer's sample, its pixel row from the bottom and the
// keys, and shows what comes back (the drag feedback is the model's
// m_drag... fields).
#include <string>

class CMidiChannelState;
class CSpectrumViewModel;
class CTimeSignature;

// What a press on the hovered tone did.
enum class CTonePress {
  // Nothing (a wave line's start or end pressed without Shift: the hint
  // was shown).
  refused,
  // The tone was not marked and is now; the views repaint.
  markedNow,
  // The tone was marked already.
  wasMarked,
};

// The press on the hovered tone (m_toneHit, m_hoverTone) before its drag:
// an unmarked tone becomes marked, without Ctrl alone. toggle: a Ctrl-press
// on a marked tone, which a release without moving unmarks.
CTonePress pressHoveredTone(CSpectrumViewModel& view, bool ctrl, bool shift, bool& toggle);

// Starts the drag of kind m_toneHit at the pointer (sample, row from the
// bottom). The marked notes sound on midi (may be null) for the MIDI
// kinds.
void beginToneDrag(CSpectrumViewModel& view, int sample, int row, bool toggle, bool ctrl, CMidiChannelState* midi);

// The running drag follows the pointer: the shifts, clamped so that no
// note leaves MIDI 21..108 and no tone the samples. True when the feedback
// changed; status gets the status-bar text.
bool followToneDrag(CSpectrumViewModel& view, int sample, int row, bool ctrl, bool shift, CMidiChannelState* midi,
                    std::string& status);

// Ends the running drag: the notes fall silent, and unless cancelled a move
// is committed as one undo step (or a Ctrl-press released unmoved unmarks
// its tone). True when the document changed.
bool finishToneDrag(CSpectrumViewModel& view, bool cancel, CMidiChannelState* midi);

// The denominator of the insertion grid of B (grid = 1 / result whole
// notes): the subdivision, doubled until a bar holds a whole number of grid
// steps, at most 1024.
int noteInsertionGridDenominator(int subdivision, const CTimeSignature& ts);

// A MIDI note inserted at the pointer with the new-tone settings (quantised:
// B, onto the rhythm grid), one undo step; it becomes the only marked tone
// and the hovered MIDI note, so that a drag can start on it. False after a
// refusal, which a message has told. status gets the status-bar text.
bool insertNoteByClickAt(CSpectrumViewModel& view, int sample, int row, bool quantised, std::string& status);
