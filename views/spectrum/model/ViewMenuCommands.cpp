// The commands of the spectrum window's "&Ansicht" and "&Bearbeiten" menus
// that only change the view's state.
#include "documents/SpektrumDok.h"
#include "framework/NumericHelpers.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

namespace {
// Runs the menu commands that switch view modes, grids and display flags, edit the marked tones or
// open a dialog. hasViewCommand tells whether an id belongs here, doViewCommand carries it out,
// and updateViewCommand supplies the enabled and checked state for the menu. doViewCommand changes
// the model's members and returns a set of bits naming what the caller has to refresh, with 0 for
// nothing. Dialogs and the score pane are reached through spectrumViewHooks(), whose entries may
// be unset and are tested before they are called.
void toggle(bool& b) { b = !b; }

// Cut, copy and paste of the tone clipboard go to the score pane's chord
// selection while it has one.
constexpr std::pair<int, int> kChordCommands[] = {{40009, 40192}, {40010, 40194}, {40011, 40196}};
// Returns 0 for an id without a chord counterpart, so the result doubles as a test: 40009 gives
// 40192, while 40012 gives 0.
int menuChordCommandOf(int id) {
  for (const auto& [edit, chord] : kChordCommands)
    if (edit == id) return chord;
  return 0;
}
}  // namespace

// Both hooks must be set. Because the command hook is tested here, doViewCommand can call it
// without a test of its own.
bool CSpectrumViewModel::hasScoreChordSelection() const {
  const auto& selected = spectrumViewHooks().scoreChordSelected;
  return selected && spectrumViewHooks().scoreChordCommand && selected(*this);
}

// Lists the same ids as the switch in doViewCommand. A new command has to go into both, or it is
// either not claimed or claimed without effect.
bool CSpectrumViewModel::hasViewCommand(int id) {
  switch (id) {
    case 40017: case 40018: case 40019: case 40025: case 40026: case 40027: case 40028: case 40029:
    case 40030: case 40032: case 40033: case 40034: case 40035: case 40036: case 40037: case 40038:
    case 40039: case 40041: case 40042: case 40043: case 40044: case 57642:
    case 40009: case 40010: case 40011: case 40012: case 40014: case 40031: case 40040:
    case 40057: case 40058: return true;
  }
  return false;
}

int CSpectrumViewModel::doViewCommand(int id, bool ctrlShiftHeld) {
  const bool freq = m_viewMode == 0;
  // This comes before the switch so that a chord selection takes cut, copy and paste away from the
  // marked tones. Delete (40012) has no entry in the table and therefore acts on the marked tones
  // even then.
  if (const int chord = menuChordCommandOf(id); chord && hasScoreChordSelection()) {
    spectrumViewHooks().scoreChordCommand(*this, chord);
    return 0;
  }
  switch (id) {
    // A refresh is requested only if setViewMode returns true.
    case 40017: return setViewMode(0, -1) ? repaintResetCache : 0;
    case 40018: return setViewMode(1, 0) ? repaintResetCache : 0;
    case 40019: return setViewMode(1, 1) ? repaintResetCache : 0;
    case 40025: toggle(m_showChangedSamples); return repaint;
    case 40026: toggle(m_showMarkedTonesFreq); return repaint;
    case 40027: toggle(m_showFreqKeyboard); return repaint;
    case 40028: m_freqGrid = {false, false}; return repaint;
    // At most one of the two grid flags is on. The chosen one is inverted and the other cleared:
    // from {true, false}, 40029 gives {false, false} and 40030 gives {false, true}.
    case 40029: m_freqGrid = {!m_freqGrid[0], false}; return repaint;
    case 40030: m_freqGrid = {false, !m_freqGrid[1]}; return repaint;
    case 40032: toggle(m_showKeySignature); return repaintScalePane;
    // The scroll sizes are updated after the toggle so that they are worked out with the new
    // setting.
    case 40033: toggle(m_showStaffLines); updateScrollSizes(); return repaintResetCache;
    case 40034: toggle(m_colorMidiVolume); return repaint | updateControlPane;
    case 40035: toggle(m_showCarpetInfo); return repaint;
    case 40036:
      toggle(m_showSwitchStrips);
      updateStripVisibility();
      return repaint | rebuildStripsAndSliders;
    case 40037: toggle(m_showBoxProps); return repaint;
    case 40038: toggle(m_showOctaveLines); return repaintResetCache | octaveLines | refreshAmpl;
    case 40039:
      // Without beats nothing is toggled; updateViewCommand disables the entry under the same
      // condition.
      if (!m_doc || m_doc->m_beatList.beats.empty()) return 0;
      // With Ctrl+Shift the separate flag m_showTempoCurveAlt changes instead. The menu's check
      // mark follows m_showTempoCurve alone.
      toggle(ctrlShiftHeld ? m_showTempoCurveAlt : m_showTempoCurve);
      return repaint;
    case 40041: m_timeGrid = {false, false, false, false}; return repaint;
    // As with the frequency grid, choosing one entry clears the others. No command here turns on
    // the fourth flag, but each of them clears it.
    case 40042: m_timeGrid = {!m_timeGrid[0], false, false, false}; return repaint;
    case 40043: m_timeGrid = {false, !m_timeGrid[1], false, false}; return repaint;
    case 40044: m_timeGrid = {false, false, !m_timeGrid[2], false}; return repaint;
    case 57642:
      m_rangeMarkOn = true;
      m_rangeStart = 0;
      // Marks the whole spectrum, both ends included: 1000 samples give 0 to 999. The max keeps
      // the end at 0 when there are no samples.
      m_rangeEnd = std::max(getNumSamples() - 1, 0);
      return repaint | refreshAmpl | mouseState;
    case 40009:
      // The copy must come first, since the deletion removes the tones it reads.
      copyMarkedTones();
      deleteMarkedTones();
      return 0;
    case 40010: copyMarkedTones(); return 0;
    case 40011: pasteMidiNotes(); return 0;
    case 40012: deleteMarkedTones(); return 0;
    case 40014: return editMarkedRange() ? repaint | refreshAmpl : 0;
    case 40031:
      return editToneViewBackground() ? clearToneCache | repaintResetCache | repaintResetScore | refreshAmpl : 0;
    case 40040: editBarLineView(); return 0;
    case 40057: OnDetectTuning(); return 0;
    case 40058: OnDetectKey(); return 0;
  }
  (void)freq;
  return 0;
}

// Lets the dialog edit the marked range in seconds and converts the result back to samples.
// Returns false and leaves the range as it was if the dialog returns false or yields a value that
// is not finite.
bool CSpectrumViewModel::editMarkedRange() {
  const auto& dialog = spectrumViewHooks().markedRange;
  const int n = getNumSamples();
  // The first spectrum supplies the sample period. At least one sample is needed because the upper
  // clamp bound n - 1 must not fall below 0.
  if (!dialog || !m_doc || !m_doc->m_pSpectrum[0] || n <= 0) return false;
  const double t = m_doc->m_pSpectrum[0]->getSamplePeriod();
  // These values are handed to the dialog for both ends while no range is marked.
  double start = -DBL_MAX, end = -DBL_MAX;
  if (m_rangeMarkOn) {
    start = roundToDecimals(m_rangeStart * t, 3);
    end = roundToDecimals(m_rangeEnd * t, 3);
  }
  if (!dialog(start, end) || !std::isfinite(start) || !std::isfinite(end)) return false;
  // Seconds far outside the spectrum must not overflow the conversion.
  auto toSample = [&](double seconds) {
    // Clamping happens in double, before the cast. With a period of 0.01 s and 500 samples, 1.234
    // s becomes sample 123 and 9 s becomes 499, the last one.
    return static_cast<int>(std::clamp(std::round(seconds / t), 0.0, static_cast<double>(n - 1)));
  };
  m_rangeMarkOn = true;
  m_rangeStart = toSample(start);
  m_rangeEnd = toSample(end);
  return true;
}

bool CSpectrumViewModel::editToneViewBackground() {
  const auto& dialog = spectrumViewHooks().toneViewBackground;
  if (!dialog) return false;
  // The dialog works on a copy, so the view keeps its values if the dialog returns false. An
  // unchanged result also returns false, which spares the caller from clearing its caches.
  std::array<int, 4> values = m_toneViewBg;
  if (!dialog(values, getNumChannels() == 2) || values == m_toneViewBg) return false;
  m_toneViewBg = values;
  return true;
}

void CSpectrumViewModel::editBarLineView() {
  // The bar line hit and drag are dropped first, because the dialog receives the model itself and
  // can change what they refer to.
  m_barLineHit = -1;
  m_barLineDragging = false;
  if (const auto& dialog = spectrumViewHooks().barLineView) dialog(*this);
}

// Returns false for ids it has no state for, such as 40014 or 57642, which doViewCommand still
// runs; enabled is then true and checked false.
bool CSpectrumViewModel::updateViewCommand(int id, bool& enabled, bool& checked) const {
  const bool freq = m_viewMode == 0;
  const bool tone = !freq;
  const bool recovery = m_doc && m_doc->m_bContentOutside;
  enabled = true;
  checked = false;
  switch (id) {
    case 40017: checked = freq; return true;
    case 40018: checked = tone && m_toneBackground == 0; return true;
    case 40019: checked = tone && m_toneBackground == 1; return true;
    case 40025: enabled = recovery && freq; checked = m_showChangedSamples; return true;
    case 40026: enabled = freq; checked = m_showMarkedTonesFreq; return true;
    case 40027: enabled = freq; checked = m_showFreqKeyboard; return true;
    case 40028: enabled = freq; checked = !m_freqGrid[0] && !m_freqGrid[1]; return true;
    case 40029: enabled = freq; checked = m_freqGrid[0]; return true;
    case 40030: enabled = freq; checked = m_freqGrid[1]; return true;
    case 40032:
      // With background 0 the key signature can be chosen only while the staff lines are shown.
      enabled = tone && (m_toneBackground == 1 || m_showStaffLines);
      checked = m_showKeySignature;
      return true;
    case 40033: enabled = tone && m_toneBackground == 0; checked = m_showStaffLines; return true;
    case 40034: enabled = tone; checked = m_colorMidiVolume; return true;
    case 40035: enabled = recovery && tone && m_toneViewBg[0] == 1; checked = m_showCarpetInfo; return true;
    case 40036: checked = m_showSwitchStrips; return true;
    case 40037: checked = m_showBoxProps; return true;
    case 40038: checked = m_showOctaveLines; return true;
    case 40039: enabled = m_doc && !m_doc->m_beatList.beats.empty(); checked = m_showTempoCurve; return true;
    case 40041: checked = !m_timeGrid[0] && !m_timeGrid[1] && !m_timeGrid[2] && !m_timeGrid[3]; return true;
    case 40042: checked = m_timeGrid[0]; return true;
    case 40043: checked = m_timeGrid[1]; return true;
    case 40044: checked = m_timeGrid[2]; return true;
    // Cut and copy need marked tones in the tone view or a chord selection in the score pane,
    // matching the redirection in doViewCommand.
    case 40009:
    case 40010: enabled = (tone && !m_markedTones.empty()) || hasScoreChordSelection(); return true;
    case 40012: enabled = tone && !m_markedTones.empty(); return true;
    case 40011: {
      const auto& filled = spectrumViewHooks().toneClipboardFilled;
      // Pasting tones needs the tone view, a filled clipboard and a mark line at sample 0 or
      // later. A chord selection enables the entry regardless of these.
      enabled = (tone && filled && filled() && m_markLine >= 0) || hasScoreChordSelection();
      return true;
    }
    case 40031: enabled = tone; return true;
  }
  return false;
}
