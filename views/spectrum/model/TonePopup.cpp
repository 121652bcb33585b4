/*
 * Turns the current tones into a flat list of popup entries, voices first and then the rows of a
 * fixed command table. tonePopupEntries collects the voices found on the affected tones before it
 * builds the voice entries, so that these can carry their check marks. namedVoices supplies the
 * voice rows and returns an empty list when there is no document. The command rows hold ids and
 * texts for marked tones and for a single tone side by side, and the single flag picks the side.
 */
#include "views/spectrum/model/TonePopup.h"

#include "views/spectrum/model/ToneEditSupport.h"

#include <cstdio>

using namespace toneedit;

namespace {

// A row with markedId 0 is taken for a separator before singleId is looked at, so a command for
// the single case needs a marked id too.
struct ToneEntry {
  int markedId;
  const char* markedText;
  int singleId;  // 0: no entry in the single case
  const char* singleText;
};

// After the voices; a row of zeros is a separator.
const ToneEntry kToneEntries[] = {
    {40129, "Stimmen e&rkennen\tR", 40130, "Stimme e&rkennen"},
    {0, nullptr, 0, nullptr},
    {40131, "Midi-Noten &Lautstärke...\tL", 0, nullptr},
    {40132, "Midi-Noten Ton&höhe...\tH", 0, nullptr},
    {40133, "Midi-Noten &Beginn ausrichten\tJ", 40133, "Midi-Noten &Beginn ausrichten\tJ"},
    {40134, "Midi-Noten &Ende ausrichten\tUmschalt+J", 40134, "Midi-Noten &Ende ausrichten\tUmschalt+J"},
    {40135, "Midi-Noten &quantisieren\tQ", 40136, "Midi-Note &quantisieren"},
    {40137, "&Midi-Noten Beginn quantisieren\tUmschalt+Q", 40138, "&Midi-Note Beginn quantisieren"},
    {40139, "&Notendarstellung...\tN", 0, nullptr},
    {0, nullptr, 0, nullptr},
    {40140, "Wave-Verläufe &Amplitude...\tA", 0, nullptr},
    {40141, "Wave-Verl&äufe Tonhöhe...\tP", 0, nullptr},
    {40142, "Wave-Verläufe d&uplizieren...\tC", 0, nullptr},
    {40143, "Wave-Verläu&fe löschen\tX", 40144, "Wave-Verlau&f löschen"},
    {40145, "Eigenschaften &Wave-Bearbeitung...\tW", 0, nullptr},
    {0, nullptr, 0, nullptr},
    {40146, "&Trennen\tS", 40147, "&Trennen"},
    {40148, "&Vereinen\tM", 0, nullptr},
    {40149, "&Duplizieren\tD", 40150, "&Duplizieren"},
    {40151, "L&öschen\tEntf", 40152, "L&öschen"},
};

}  // namespace

std::vector<int> namedVoices(const CSpectrumViewModel& view) {
  std::vector<int> voices;
  const CSpektrumDok* doc = view.document();
  if (!doc) return voices;
  for (int v = 0; v < CSpektrumViewState::kVoices && v < static_cast<int>(doc->m_voices.size()); ++v)
    if (!doc->m_voices[static_cast<size_t>(v)].name.empty()) voices.push_back(v);
  return voices;
}

std::vector<CTonePopupEntry> tonePopupEntries(CSpectrumViewModel& view, bool single) {
  std::vector<CTonePopupEntry> entries;
  // The voices the popup's tones have.
  std::vector<bool> used(CSpektrumViewState::kVoices, false);
  auto use = [&](const CToneRange& tone) {
    // A tone without a note, or with a voice number past the table, checks nothing. Tones of
    // different voices check several entries.
    if (const CToneNote* note = noteOf(view, tone); note && note->voice < used.size()) used[note->voice] = true;
  };
  if (single) {
    const CToneRange hovered{view.m_hoverTone[0], view.m_hoverTone[1], view.m_hoverTone[0], view.m_hoverTone[1]};
    const CToneTable* t = view.document() ? view.document()->toneTable() : nullptr;
    if (t && isCell(*t, hovered[0], hovered[1])) use(hovered);
  } else {
    for (const CToneRange& r : view.m_markedTones) use(r);
  }
  const std::vector<int> voices = namedVoices(view);
  for (size_t i = 0; i < voices.size(); ++i) {
    // i numbers the named voices, v is the voice itself. With names on voices 0, 3 and 5, voice 3
    // is shown as 1 but gets the id 40403.
    const int v = voices[i];
    char head[16];
    // Access keys and the Shift+digit hint exist for the first ten only.
    std::snprintf(head, sizeof head, i < 10 ? "&%d " : "%d ", static_cast<int>(i));
    std::string text = head + view.document()->m_voices[static_cast<size_t>(v)].name;
    if (!single && i < 10) {
      char hint[24];
      std::snprintf(hint, sizeof hint, "\tUmschalt+%d", static_cast<int>(i));
      text += hint;
    }
    entries.push_back({kVoiceCommandFirst + v, text, used[static_cast<size_t>(v)], v});
  }
  for (const ToneEntry& e : kToneEntries) {
    if (e.markedId == 0) {
      entries.push_back({});
      continue;
    }
    // Each group of the table keeps at least one command with a single id, so dropping rows here
    // leaves no two separators side by side.
    if (single && e.singleId == 0) continue;
    entries.push_back({single ? e.singleId : e.markedId, single ? e.singleText : e.markedText, false, -1});
  }
  return entries;
}
