// The voice and MIDI-note groups of the tone properties panel: voice
// buttons and the four edit fields, each change one undo step.
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/NumericHelpers.h"
#include "framework/StringHelpers.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/panes/TonInfoWnd.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <fmt/printf.h>

#include <QLineEdit>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Both ends are valid pitches. OnApply tests absolute input and shifted pitches against the same
// pair and prints it in its messages.
constexpr int kLowestPitch = 21, kHighestPitch = 108;

// Lets blanks stand between a sign or '*' and its number, so "+ 5" is read like "+5".
std::string ltrim(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// Keeps the first two entries of a range, sample and cell of the tone's start, which is the form
// the undo steps take.
std::vector<CToneRef> refsOf(const std::vector<CToneRange>& tones) {
  std::vector<CToneRef> refs;
  refs.reserve(tones.size());
  for (const CToneRange& t : tones) refs.emplace_back(t[0], t[1]);
  return refs;
}

// The result starts as a copy of the marked range, so whatever findActiveSegment leaves unset
// keeps the tone's own values.
CToneRange segmentOf(const CToneTable& t, const CToneRange& tone) {
  CToneRange seg = tone;
  t.findActiveSegment(tone[0], tone[1], seg);
  return seg;
}

}  // namespace

// Sorts the text of a field into a mode: 0 no change, 1 absolute, 2 relative, 3 factor. Besides
// the mode, only the output that belongs to it is written; on false nothing is written at all.
// With a unitScale of 44100, "+0.5" gives mode 2 and a delta of 22050 samples.
bool parseRelativeValue(const QString& text, bool allowFactor, double unitScale, int* mode, int* absolute,
                        int* delta, double* factor) {
  const std::string s = text.toStdString();
  // A number in the field's unit: an integer, or seconds made samples.
  auto number = [unitScale](const std::string& t, int64_t* out) {
    // A scale of exactly 0.0 marks an integer field; any other scale multiplies a decimal number.
    if (unitScale == 0.0) {
      int v = 0;
      if (!stringToInt(t, &v)) return false;
      *out = v;
      return true;
    }
    double v = 0.0;
    if (!stringToDouble(t, &v)) return false;
    const double scaled = v * unitScale;
    // Has to come before the rounding, because infinity, NaN or a value beyond the int range
    // cannot be turned into an int.
    if (!std::isfinite(scaled) || std::fabs(scaled) > static_cast<double>(INT_MAX)) return false;
    *out = roundToInt(scaled);
    return true;
  };
  if (isBracketed(s)) {
    *mode = 0;
    return true;
  }
  // A leading sign makes the value relative, so "-5" means five less and never the absolute value
  // -5.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    // Held in 64 bits so that the negation below cannot overflow; the clamp then brings the result
    // back into the int range.
    int64_t v = 0;
    if (!number(ltrim(s.substr(1)), &v)) return false;
    *mode = 2;
    *delta = static_cast<int>(std::clamp<int64_t>(s[0] == '-' ? -v : v, -INT_MAX, INT_MAX));
    return true;
  }
  if (allowFactor && !s.empty() && s[0] == '*') {
    double f = 0.0;
    // The negated comparison refuses NaN together with negative factors. A factor of 0 is
    // accepted, and OnApply raises the result to its lower limit of 1.
    if (!stringToDouble(ltrim(s.substr(1)), &f) || !(f >= 0.0) || !std::isfinite(f)) return false;
    *mode = 3;
    *factor = f;
    return true;
  }
  // Whatever has no prefix is an absolute value. Its permitted range differs by field and is
  // checked by the caller.
  int64_t v = 0;
  if (!number(s, &v)) return false;
  *mode = 1;
  *absolute = static_cast<int>(v);
  return true;
}

void CTonInfoWnd::getMarkedNoteRanges(std::pair<int, int>& volume, std::pair<int, int>& pitch,
                                      std::pair<int, int>& begin, std::pair<int, int>& duration) const {
  // The pairs start inverted, so the first value taken sets both ends. Without marked tones they
  // stay that way, and first > second tells the caller that there is no range.
  volume = pitch = begin = duration = {INT_MAX, INT_MIN};
  const CToneTable* laidOut = table();
  if (!laidOut) return;
  const CToneTable& t = *laidOut;
  auto take = [](std::pair<int, int>& r, int v) {
    r.first = std::min(r.first, v);
    r.second = std::max(r.second, v);
  };
  for (const CToneRange& r : m_tones) {
    const CToneNote* note = t.getCell(r[0], r[1]).note;
    // Begin and duration come from the active segment, not from the marked range. Both ends belong
    // to it, so samples 100 to 199 give a duration of 100.
    const CToneRange seg = segmentOf(t, r);
    take(volume, note->velocity);
    take(pitch, note->midiPitch);
    take(begin, seg[0]);
    take(duration, seg[2] - seg[0] + 1);
  }
}

// Without marked tones the result is 1 to 0, an end before its start. Otherwise it runs from the
// smallest first sample to the largest last sample of the marked ranges.
void CTonInfoWnd::getMarkedTimeBounds(int* first, int* last) const {
  *first = 1;
  *last = 0;
  if (m_tones.empty()) return;
  *first = m_tones[0][0];
  *last = m_tones[0][2];
  for (const CToneRange& r : m_tones) {
    *first = std::min(*first, r[0]);
    *last = std::max(*last, r[2]);
  }
}

// The button id less kFirstVoiceId is a row in m_shownVoices, and that list gives the voice number
// to store, so row and voice number need not agree.
void CTonInfoWnd::OnChangeVoice(unsigned id) {
  const int row = static_cast<int>(id) - kFirstVoiceId;
  CToneTable* t = table();
  if (!m_bUsable || m_tones.empty() || !t || row < 0 || row >= static_cast<int>(m_shownVoices.size())) return;
  const int voice = m_shownVoices[static_cast<size_t>(row)];
  CSpektrumDok* doc = m_pDoc;
  notifyDocViews(doc);
  // Pushed while the notes still hold their old voices; the loop below overwrites them.
  docUndoCache().pushStep(new CSpektrumUndoMidiNotes(doc, "Stimme von Tönen ändern", refsOf(m_tones)));
  const std::vector<CToneRange> tones = m_tones;
  for (const CToneRange& r : tones)
    if (CToneNote* note = t->getCell(r[0], r[1]).note) note->voice = static_cast<uint8_t>(voice);
  doc->setModified();
  doc->UpdateAllViews(nullptr, 15, nullptr);
  giveFocusToView();
}

// Works in stages: read and check the four fields, work out each new position, push one undo step,
// then write. Each refusal comes before the undo step, so a refused entry leaves notes and undo
// history as they were.
void CTonInfoWnd::OnApply() {
  CToneTable* laidOut = table();
  if (!m_bUsable || m_tones.empty() || !laidOut || !m_pDoc->m_pSpectrum[0]) return;
  CSpektrumDok* doc = m_pDoc;
  const double rate = doc->m_pSpectrum[0]->getSampleRate();
  // The index stands for volume, pitch, begin and duration in this order, the same as in m_edits.
  // Mode 0 leaves the value of the note alone.
  struct Field {
    int mode = 0, absolute = 0, delta = 0;
    double factor = 1.0;
  } f[4];
  auto parse = [&](int i, bool allowFactor, double scale) {
    Field& x = f[i];
    return parseRelativeValue(m_edits[static_cast<size_t>(i)]->text(), allowFactor, scale, &x.mode, &x.absolute,
                              &x.delta, &x.factor);
  };
  auto refuse = [this](int i, const std::string& text) {
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    focusField(m_edits[static_cast<size_t>(i)]);
  };
  // Only an absolute volume is checked here. Relative changes and factors are limited to 1 to 127
  // for each note when they are written.
  if (!parse(0, true, 0.0) || (f[0].mode == 1 && (f[0].absolute < 1 || f[0].absolute > 127)))
    return refuse(0, "Ungültige Eingabe im Feld 'Lautstärke'. Bitte Wert zwischen 1 und 127 angeben. Alternativ "
                     "'+5', '-5', '*0.5' usw. für eine relative Änderung.");
  if (!parse(1, false, 0.0) || (f[1].mode == 1 && (f[1].absolute < kLowestPitch || f[1].absolute > kHighestPitch)))
    return refuse(1, fmt::sprintf("Ungültige Eingabe im Feld 'Ton-Nr'. Bitte Wert zwischen %d und %d angeben. "
                                  "Alternativ '+5', '-5' usw. für eine relative Änderung.",
                                  kLowestPitch, kHighestPitch));
  if (!parse(2, false, rate) || (f[2].mode == 1 && f[2].absolute < 0))
    return refuse(2, "Ungültige Eingabe im Feld 'Beginn'. Bitte numerischen Wert >= 0.0 angeben. Alternativ "
                     "'+0.5', '-0.5' usw. für eine relative Änderung.");
  const bool durationParsed = parse(3, true, rate);
  // A short duration can round to zero samples: 0.00001 s at 44100 Hz is 0.441 and becomes 0. A
  // tone needs at least one sample.
  if (durationParsed && f[3].mode == 1 && f[3].absolute == 0) f[3].absolute = 1;
  if (!durationParsed || (f[3].mode == 1 && f[3].absolute < 1))
    return refuse(3, "Ungültige Eingabe im Feld 'Dauer'. Bitte numerischen Wert > 0.0 angeben. Alternativ "
                     "'+0.5', '-0.5', '*0.5' usw. für eine relative Änderung.");

  CToneTable& t = *laidOut;
  if (m_tones.size() == 1) {
    // The unchanged fields of a single tone are no edits.
    std::pair<int, int> r[4];
    // With one tone each pair holds the same value twice, so comparing with first is enough. An
    // untouched begin or duration thus drops to mode 0 and does not set off a move.
    getMarkedNoteRanges(r[0], r[1], r[2], r[3]);
    for (int i = 0; i < 4; ++i)
      if (f[i].mode == 1 && f[i].absolute == r[i].first) f[i].mode = 0;
  }
  if (f[1].mode == 2)
    for (const CToneRange& r : m_tones) {
      // Checked for the whole selection before anything is written: with "+2" a single note at 107
      // would reach 109, and the entry is refused for the other notes as well.
      const int64_t p = static_cast<int64_t>(t.getCell(r[0], r[1]).note->midiPitch) + f[1].delta;
      if (p < kLowestPitch || p > kHighestPitch)
        return refuse(1, fmt::sprintf("Die Tonhöhenänderung an der/den Midi-Note(n) kann nicht vorgenommen "
                                      "werden, da dabei ungültige Tonhöhen (außerhalb von %d - %d) entstehen "
                                      "würden.",
                                      kLowestPitch, kHighestPitch));
    }

  std::vector<CToneRange> segs;
  segs.reserve(m_tones.size());
  for (const CToneRange& r : m_tones) segs.push_back(segmentOf(t, r));
  const bool timesChange = f[2].mode != 0 || f[3].mode != 0;
  // The undo range starts with the bounds of the marked tones and is widened by each new position
  // below, so it covers the old and the new places.
  int undoFirst = 0, undoLast = 0;
  getMarkedTimeBounds(&undoFirst, &undoLast);
  std::vector<std::pair<int, int>> newTimes;
  if (timesChange) {
    const int64_t samples = t.getNumSamples();
    for (const CToneRange& seg : segs) {
      // New times are worked out from the active segment, ends included. Samples 1000 to 1099 have
      // length 100; with "*0.5" the length is 50 and the new last sample 1049.
      const int64_t oldFirst = seg[0], oldLength = static_cast<int64_t>(seg[2]) - seg[0] + 1;
      int64_t first = oldFirst;
      if (f[2].mode == 1) first = f[2].absolute;
      else if (f[2].mode == 2) first = oldFirst + f[2].delta;
      double length = static_cast<double>(oldLength);
      if (f[3].mode == 1) length = f[3].absolute;
      else if (f[3].mode == 2) length = std::max<double>(1.0, static_cast<double>(oldLength + f[3].delta));
      else if (f[3].mode == 3) length = std::max(1.0, std::round(static_cast<double>(oldLength) * f[3].factor));
      // Stays a double until it is checked, as a large factor can exceed any integer. The negated
      // comparison also refuses NaN.
      const double last = static_cast<double>(first) + length - 1.0;
      if (first < 0 || !(last < static_cast<double>(samples))) {
        AfxMessageBox("Die Lageänderung an der/den Midi-Note(n) kann nicht vorgenommen werden, da Noten über die "
                      "zeitliche Grenzen der Dokumentdatei hinaus gehen würden.",
                      MB_OK | MB_ICONERROR);
        focusField(m_edits[f[2].mode != 0 ? 2 : 3]);
        return;
      }
      newTimes.emplace_back(static_cast<int>(first), static_cast<int>(last));
      undoFirst = std::min(undoFirst, static_cast<int>(first));
      undoLast = std::max(undoLast, static_cast<int>(last));
    }
  }

  // From here on nothing refuses the entry. The undo step has to be pushed before the first note
  // is written.
  notifyDocViews(doc);
  docUndoCache().pushStep(new CSpektrumUndoTones(doc, "Midi-Noten bearbeiten", undoFirst, undoLast, refsOf(m_tones),
                                             !timesChange, false));
  // extendTone gets this list by address, so each pass reads its entry afresh. newTimes is matched
  // by index, so the order must not change.
  std::vector<CToneRange> tones = m_tones;
  for (size_t i = 0; i < tones.size(); ++i) {
    CToneNote* note = t.getCell(tones[i][0], tones[i][1]).note;
    double volume = note->velocity;
    if (f[0].mode == 1) volume = f[0].absolute;
    else if (f[0].mode == 2) volume = static_cast<double>(note->velocity) + f[0].delta;
    // A huge factor stays a double until the clamp.
    else if (f[0].mode == 3) volume = std::round(note->velocity * f[0].factor);
    // Clamped as a double, because a cast of a value outside 0 to 255 would not give a usable
    // byte. A velocity of 120 with "+20" ends at 127.
    note->velocity = static_cast<uint8_t>(std::clamp(volume, 1.0, 127.0));
    // The casts are in range because absolute and shifted pitches were checked above.
    if (f[1].mode == 1) note->midiPitch = static_cast<uint8_t>(f[1].absolute);
    else if (f[1].mode == 2) note->midiPitch = static_cast<uint8_t>(note->midiPitch + f[1].delta);
    if (timesChange) {
      int s = -1, c = -1;
      // Comes after volume and pitch are written, since the note was looked up at the old
      // position. The tone's new start is returned in s and c.
      t.extendTone(tones[i][0], tones[i][1], newTimes[i].first, newTimes[i].second, &s, &c, &tones);
      // The range is first set to the single new start cell; findToneEnd then fills in its real
      // end.
      tones[i][0] = tones[i][2] = s;
      tones[i][1] = tones[i][3] = c;
      t.findToneEnd(s, c, &tones[i][2], &tones[i][3]);
    }
  }
  doc->setModified();
  // Stored before the views are told, so the panel already holds the new positions during the
  // update.
  m_tones = tones;
  doc->UpdateAllViews(nullptr, timesChange ? 11 : 15, nullptr);
  CSpektrumAnsicht* v = view();
  if (timesChange && v) {
    // The update dropped the view's marks: the moved tones are marked again.
    for (const CToneRange& r : tones) v->model().setToneMarked(r[0], r[1], true);
    v->invalidateView();
    v->invalidateOtherViews();
  }
  giveFocusToView();
}
