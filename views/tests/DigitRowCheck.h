#pragma once
// What the spectrum view makes of the top row's digit keys on a keyboard
// layout, for the roads that send the keys each their own way.
#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "framework/ui/tests/WindowSystemKeys.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/SpektrumAnsicht.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace digitrow {

// The first cell of the first tone of the pitch, {-1, -1} for none.
inline std::pair<int, int> firstToneOf(const CToneTable& t, int pitch) {
  for (int s = 0; s < t.getNumSamples(); ++s)
    for (int c = 0; c < t.getSample(s).getNumTones(); ++c)
      if (t.isToneStart(s, c) && t.getCell(s, c).note->midiPitch == pitch) return {s, c};
  return {-1, -1};
}

// Each key labelled 1 to 9 and 0, sent by `type` with a level's modifier,
// gives the digit it is labelled with: plain the rhythm of new tones, with
// Shift the marked tones (the first tones of the two pitches) get the named
// voice of that place (one command, one undo step; eleven voices are named),
// with Ctrl the edit profile. With AltGr a digit key gives its third
// character and nothing happens. The view has the focus.
inline void checkEachKeyGivesItsDigit(CSpektrumAnsicht* view, const wskeys::XLayout& layout, int pitchA, int pitchB,
                                      const std::function<void(int digit, wskeys::XLevel)>& type) {
  CSpektrumDok* doc = view->GetDocument();
  CSpectrumViewModel& m = view->model();
  if (doc->m_voices.size() < 11) doc->m_voices.resize(11);
  for (int v = 0; v < 11; ++v) doc->m_voices[static_cast<size_t>(v)].name = "Stimme " + std::to_string(v);
  const auto a = firstToneOf(*doc->toneTable(), pitchA), b = firstToneOf(*doc->toneTable(), pitchB);
  ASSERT_TRUE(a.first >= 0 && b.first >= 0);
  const auto voiceOf = [&](std::pair<int, int> t) { return doc->toneTable()->getCell(t.first, t.second).note->voice; };
  const auto markBoth = [&] {
    m.clearMarkedTones();
    m.setToneMarked(a.first, a.second, true);
    m.setToneMarked(b.first, b.second, true);
  };
  const auto steps = [&] { return docUndoCache().getStepCount(doc); };
  const std::map<int, int> rhythms{{1, 1}, {2, 2}, {4, 4}, {8, 8}, {6, 16}, {3, 32}};
  const bool hasAltGr = layout.digits[0].altGr != Qt::Key_unknown;
  for (const int d : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}) {
    SCOPED_TRACE(testing::Message() << layout.name << ", the key " << d);
    markBoth();
    int before = steps();
    type(d, wskeys::XLevel::shift);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(docUndoCache().getUndoText(doc), "Stimme von Tönen ändern");
    EXPECT_EQ(m.m_newToneVoice, d);
    EXPECT_EQ(voiceOf(a), d);
    EXPECT_EQ(voiceOf(b), d);

    m.clearMarkedTones();
    before = steps();
    const int otherRhythm = d == 1 ? 2 : 1;
    m.m_newToneRhythm = otherRhythm;
    type(d, wskeys::XLevel::plain);
    EXPECT_EQ(m.m_newToneRhythm, rhythms.count(d) ? rhythms.at(d) : otherRhythm);

    const int otherProfile = d == 1 ? 1 : 0;
    view->setEditProfile(otherProfile);
    type(d, wskeys::XLevel::ctrl);
    EXPECT_EQ(m.m_editProfile, d >= 1 && d <= 6 ? d - 1 : otherProfile);
    EXPECT_EQ(steps(), before);

    if (!hasAltGr) continue;
    markBoth();
    const int rhythm = m.m_newToneRhythm, profile = m.m_editProfile;
    type(d, wskeys::XLevel::altGr);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(voiceOf(a), d);
    EXPECT_EQ(m.m_newToneRhythm, rhythm);
    EXPECT_EQ(m.m_editProfile, profile);
  }
}

}  // namespace digitrow
