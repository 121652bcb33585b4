/*
 * These tests run the commands that insert, edit, duplicate, stretch and delete boxes of a
 * spectrum project. Boxes lie in the document by view family, profile and kind; the commands find
 * theirs through the view model, either as the box under the pointer or through the marked range.
 * Each test sets that state by hand, answers dialogs through hooks, and checks the lists, the undo
 * steps and how often a new sound was asked for. The hooks and the undo cache are global, so the
 * fixture clears them at its end.
 */
#include "documents/DocServices.h"
#include "documents/SpecBox.h"
#include "documents/SpektrumDok.h"
#include "framework/UndoCache.h"
#include "audio/WaveSpectrum.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/BoxCommands.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <gtest/gtest.h>

namespace {

constexpr int kFrqs = 33;

// A fixed client area, so that the visible centre, and with it the place of a new box, can be
// worked out by hand.
struct Host : CSpectrumViewHost {
  int w = 200, h = 100;
  int clientWidth() const override { return w; }
  int clientHeight() const override { return h; }
};

struct BoxProject {
  CSpektrumDok doc;
  CSpectrumViewModel model;
  Host host;
  CBoxDuplicateDlgConf boxTarget, boxesTarget;
  int soundUpdates = 0;
  // Declared after the model and both target records, which it is built from. The callback only
  // counts how often a command asks for the sound to be updated.
  CBoxCommands boxes{model, boxTarget, boxesTarget, [this] { ++soundUpdates; }};

  explicit BoxProject(int samples = 100) {
    for (auto& spec : doc.m_pSpectrum) spec->init(samples, kFrqs);
    doc.m_nNumChan = 2;
    doc.m_profileNames = {"[Ist-Zustand]", "Soll 1", "Soll 2", "Soll 3", "Soll 4", "Soll 5"};
    model.setDocument(&doc);
    model.resetState();
    model.setHost(&host);
    // Set after resetState() so that the reset cannot undo it. It matches the default profile of
    // list() and add(), so the commands work on the boxes the tests put in.
    model.m_editProfile = 1;
  }
  ~BoxProject() {
    docUndoCache().clearDoc(&doc);
    boxDialogHooks() = {};
  }
  // Family 0 is the frequency view and 1 the tone view.
  std::vector<CSpecBoxHandle>& list(int kind, int profile = 1, int family = 0) {
    return (family ? doc.m_toneBoxes : doc.m_freqBoxes)[size_t(profile)][size_t(kind)];
  }
  // The end is exclusive: first 10 and end 21 cover samples 10 to 20. The returned reference
  // points into the list, so another add() of the same kind may invalidate it.
  CSpecBoxHandle& add(int kind, int first, int end, int family = 0) {
    CSpecBoxHandle h;
    h.first = first;
    h.end = end;
    h.low = 2;
    h.high = 10;
    h.box = family ? std::unique_ptr<CSpecBox>(createToneViewBox(kind)) : std::unique_ptr<CSpecBox>(createFreqViewBox(kind));
    list(kind, 1, family).push_back(std::move(h));
    return list(kind, 1, family).back();
  }
  // The index counts within the list of that kind in the edited profile, so the box has to be
  // added first.
  void hover(int kind, int index) {
    model.m_boxHit = 1;
    model.m_boxKind = kind;
    model.m_boxIndex = index;
  }
  // Unlike the end of a box, last belongs to the range.
  void mark(int first, int last) {
    model.m_rangeMarkOn = true;
    model.m_rangeStart = first;
    model.m_rangeEnd = last;
  }
};

// One command id can mean different kinds: 40096 is kind 3 in the frequency view but 2 in the tone
// view. A command without a box in the current family gives -1, as 40095 does in the tone view.
TEST(BoxCommands, NewBoxKindsFollowTheViewFamily) {
  struct Case {
    int id, family, kind;
  };
  for (const Case c : {Case{40093, 0, 0}, Case{40094, 1, 1}, Case{40095, 0, 2}, Case{40095, 1, -1},
                       Case{40096, 0, 3}, Case{40096, 1, 2}, Case{40097, 0, -1}, Case{40097, 1, 3}})
    EXPECT_EQ(newBoxKind(c.id, c.family), c.kind) << c.id << " family " << c.family;
}

TEST(BoxCommands, ANewBoxLiesAroundTheVisibleCentreWithinTheSpectrum) {
  // 30 samples: the visible centre is sample 14, so the box starts at 0 and
  // ends at the sample count.
  BoxProject p(30);
  ASSERT_TRUE(p.boxes.insertNewBox(3));
  ASSERT_EQ(p.list(3).size(), 1u);
  // Refers into the list and is invalid once the undo below has emptied it.
  const CSpecBoxHandle& h = p.list(3)[0];
  EXPECT_EQ(h.first, 0);
  EXPECT_EQ(h.end, 30);
  // Centre row 16 of 33 from the top, 10 rows either way.
  EXPECT_EQ(h.high, kFrqs - 6);
  // Boxes count rows from the bottom. Row 16 - 10 = 6 from the top gives high 33 - 6 = 27, and row
  // 16 + 10 = 26 gives low 7.
  EXPECT_EQ(h.low, kFrqs - 26);
  EXPECT_EQ(h.box->getKind(), 3);
  EXPECT_EQ(p.soundUpdates, 1);
  EXPECT_TRUE(p.doc.IsModified());
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Neue Box einfügen");
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_TRUE(p.list(3).empty());

  // A wide spectrum: 46 pixels of 2 samples around the centre of the view.
  BoxProject wide(1000);
  wide.model.m_samplesPerPixel = 2;
  ASSERT_TRUE(wide.boxes.insertNewBox(0));
  const CSpecBoxHandle& w = wide.list(0)[0];
  // The centre pixel of the 200 wide view is 99, which is sample 198 at 2 samples per pixel. The
  // box runs from 152 to 244: 92 samples, or 46 pixels.
  EXPECT_EQ(w.first, 99 * 2 - 46);
  EXPECT_EQ(w.end, 99 * 2 + 46);
}

TEST(BoxCommands, RangeDeletionAsksEvenWhenEmptyAndRemovesOnlyBoxesInside) {
  BoxProject p;
  p.mark(10, 20);
  p.add(0, 10, 21);  // ends at the range end + 1: inside
  p.add(0, 9, 15);   // starts a sample before: outside
  p.add(0, 12, 14);  // inside
  p.add(1, 12, 22);  // ends after: outside
  ScriptedMessageService messages;
  ScopedMessageService scope(messages);
  messages.answer(IDNO);
  // No must leave the boxes alone and record nothing, which the checks below confirm before the
  // same range is answered with Yes.
  EXPECT_FALSE(p.boxes.deleteRange());
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_EQ(messages.shown()[0].text,
            "Sollen wirklich alle Boxen im markierten Bereich aus der Frequenzansicht des Bearbeitungsprofils\n\n"
            "  Soll 1\n\ngelöscht werden?");
  EXPECT_EQ(messages.shown()[0].style, unsigned(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
  EXPECT_EQ(p.list(0).size(), 3u);
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));

  messages.answer(IDYES);
  EXPECT_TRUE(p.boxes.deleteRange());
  ASSERT_EQ(p.list(0).size(), 1u);
  EXPECT_EQ(p.list(0)[0].first, 9);
  EXPECT_EQ(p.list(1).size(), 1u);
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  ASSERT_EQ(p.list(0).size(), 3u);
  // The boxes return in their old order, with the one starting at 12 third again.
  EXPECT_EQ(p.list(0)[2].first, 12);

  // Nothing inside: still asked, still a step.
  p.mark(50, 60);
  messages.answer(IDYES);
  // An empty range still returns true and records a step, unlike the deletion of bar lines, which
  // returns false there.
  EXPECT_TRUE(p.boxes.deleteRange());
  EXPECT_EQ(messages.shown().size(), 3u);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Boxen löschen");
  EXPECT_EQ(p.list(0).size(), 3u);
}

TEST(BoxCommands, SingleBoxCommandsNeedTheBoxUnderThePointerAndNoDrag) {
  BoxProject p;
  p.add(1, 5, 15);
  int dialogs = 0;
  // Only the content of the box is taken over from the dialog: the factor of 0.5 arrives, while
  // the changed first sample is dropped and stays 5.
  boxDialogHooks().editBox = [&](int family, int kind, CSpecBoxHandle& h) {
    ++dialogs;
    EXPECT_EQ(family, 0);
    EXPECT_EQ(kind, 1);
    auto* b = dynamic_cast<CFreqVolumeBox*>(h.box.get());
    b->n = 1;
    b->factor[1] = 0.5;
    h.first = 0;  // bounds the dialog touches do not come back
    return true;
  };
  // Nothing is under the pointer yet, so the command ends before the dialog; the drag below stops
  // it in the same way.
  EXPECT_FALSE(p.boxes.editHoveredBox());
  p.hover(1, 0);
  p.model.m_boxDragging = true;
  EXPECT_FALSE(p.boxes.editHoveredBox());
  EXPECT_FALSE(p.boxes.deleteHoveredBox());
  EXPECT_EQ(dialogs, 0);
  p.model.m_boxDragging = false;
  ASSERT_TRUE(p.boxes.editHoveredBox());
  auto* b = dynamic_cast<CFreqVolumeBox*>(p.list(1)[0].box.get());
  EXPECT_EQ(b->factor[1], 0.5);
  EXPECT_EQ(p.list(1)[0].first, 5);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Boxeigenschaften");
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  // The box is looked up again because the pointer taken before the undo may no longer be valid.
  EXPECT_EQ(dynamic_cast<CFreqVolumeBox*>(p.list(1)[0].box.get())->factor[1], 0.0);

  // Cancel changes nothing and records nothing.
  boxDialogHooks().editBox = [](int, int, CSpecBoxHandle&) { return false; };
  EXPECT_FALSE(p.boxes.editHoveredBox());
  EXPECT_FALSE(docUndoCache().canUndo(&p.doc));

  ASSERT_TRUE(p.boxes.duplicateHoveredBox());
  ASSERT_EQ(p.list(1).size(), 2u);
  EXPECT_TRUE(p.list(1)[0] == p.list(1)[1]);
  // Equal in content but separate objects, so editing one copy cannot change the other.
  EXPECT_NE(p.list(1)[0].box.get(), p.list(1)[1].box.get());

  // Stretching acts on the hovered box at index 0, not on the new copy: here over all 100 samples,
  // then over all 33 rows.
  ASSERT_TRUE(p.boxes.stretchHoveredBoxTime());
  EXPECT_EQ(p.list(1)[0].first, 0);
  EXPECT_EQ(p.list(1)[0].end, 100);
  ASSERT_TRUE(p.boxes.stretchHoveredBoxVertical());
  EXPECT_EQ(p.list(1)[0].low, 0);
  EXPECT_EQ(p.list(1)[0].high, kFrqs);
  // Two steps back remove both stretches but keep the duplicate, which has a step of its own.
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(p.list(1)[0].first, 5);
  EXPECT_EQ(p.list(1)[0].high, 10);

  ASSERT_TRUE(p.boxes.deleteHoveredBox());
  EXPECT_EQ(p.list(1).size(), 1u);
  // The hit is cleared because the stored index would now point to the remaining box.
  EXPECT_EQ(p.model.m_boxHit, 0);
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(p.list(1).size(), 2u);
}

TEST(BoxCommands, DuplicatesGoToTheChosenProfileWhichIsRemembered) {
  BoxProject p;
  p.model.m_viewMode = 1;
  p.add(3, 5, 15, 1);
  p.add(0, 20, 30, 1);
  p.add(0, 40, 50, 1);
  p.hover(3, 0);
  int offered = -1;
  // The target comes in preset and goes out as the choice: the first call offers profile 1, the
  // second offers 3, remembered in boxTarget.
  boxDialogHooks().duplicateBox = [&](const CSpektrumDok&, int current, int& target) {
    EXPECT_EQ(current, 1);
    offered = target;
    target = 3;
    return true;
  };
  ASSERT_TRUE(p.boxes.duplicateHoveredBoxToProfile());
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(p.boxTarget.m_nTargetProfile, 3);
  EXPECT_EQ(p.list(3, 3, 1).size(), 1u);
  EXPECT_EQ(p.soundUpdates, 0);  // the shown profile sounds as before
  ASSERT_TRUE(p.boxes.duplicateHoveredBoxToProfile());
  EXPECT_EQ(offered, 3);

  boxDialogHooks().duplicateBoxes = [&](const CSpektrumDok&, int family, int, int& target) {
    EXPECT_EQ(family, 1);
    // Copying into the profile being read must take each box just once and not pick up the fresh
    // copies as well.
    target = 1;  // into the shown profile itself
    return true;
  };
  // The range 0..35 holds the boxes 5..15 and 20..30 but not 40..50. So kind 3 grows from 1 to 2
  // boxes and kind 0 from 2 to 3, with the copy starting at 20 put last.
  p.mark(0, 35);
  ASSERT_TRUE(p.boxes.duplicateRangeToProfile());
  EXPECT_EQ(p.list(3, 1, 1).size(), 2u);
  EXPECT_EQ(p.list(0, 1, 1).size(), 3u);
  EXPECT_EQ(p.list(0, 1, 1)[2].first, 20);
  EXPECT_EQ(docUndoCache().getUndoText(&p.doc), "Boxen in anderes Profil duplizieren");
  ASSERT_TRUE(docUndoCache().undo(&p.doc));
  EXPECT_EQ(p.list(0, 1, 1).size(), 2u);
}

}  // namespace
