// The tone properties panel in the right pane of a spectrum window made
// here: its layout for the marked tones, the voice buttons and the MIDI-note
// fields with their undo steps, and its window-record settings.
#include "SpektrumWindowFixture.h"

#include "dialogs/spectrum/DiagrammKonfigDlg.h"
#include "documents/SpektrumViewConf.h"
#include "documents/DocServices.h"
#include "documents/tests/ScopedUndoSettings.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "recognition/ToneCarpet.h"
#include "views/panes/TonInfoWaveGroup.h"
#include "views/panes/TonInfoWnd.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

#include <string>
#include <vector>

namespace {

// Valid sample indices run from 0 to 499, which is 5 seconds. The position tests lean on this end:
// a tone at 200 with 30 samples, lengthened by 3 s, would end at 529 and is refused.
constexpr int kSamples = 500;  // at 100 samples a second

// Each test gets a one-channel document and a view whose right pane holds the panel. add() writes
// tones to the tone table and marks them in the view, apply() types into the fields and clicks the
// apply button, and marked() reads the outcome back from the table, so that an edit is checked in
// the document and not just in what the panel shows.
class TonePanel : public SpektrumWindow {
 protected:
  TonePanel() : SpektrumWindow(1) {
    // Sizes, rate and voices are set before OnInitialUpdate, so the view starts on a finished
    // document. The panel pointer is fetched after the pane mode is chosen.
    for (auto& spec : doc->m_pSpectrum) {
      spec->setFFTFrqs(8000, 8);
      spec->init(kSamples, 5);
      spec->setSampleRate(100.0);
    }
    doc->toneTable()->setNumSamples(kSamples);
    doc->m_pToneCarpet->setNumChan(1);
    doc->m_pToneCarpet->setNumSamples(kSamples);
    // One slot for each of the 14 voice rows, whose buttons have the ids 1110 to 1123.
    doc->m_voices.assign(14, {});
    nameVoices({0, 1, 2});
    view->OnInitialUpdate();
    view->setViewMode(true, 0);
    view->setRightPaneMode(4);
    ampl = frame->getAmplDiagr();
    panel = ampl->tonInfo();
    // Lets pending show and layout events run, because the tests read visibility and positions
    // straight away.
    QApplication::processEvents();
  }
  // The undo cache is reached through a global function and keyed by the document's address. The
  // steps are dropped here because the base class still holds the document while this body runs.
  ~TonePanel() override { docUndoCache().clearDoc(doc.get()); }

  // Leaves exactly the given slots with a name; indices must be below 14. Slots named earlier keep
  // their display mode and colour, so a row that disappears afterwards does so because of its
  // empty name.
  void nameVoices(const std::vector<int>& named) {
    for (auto& v : doc->m_voices) v.name.clear();
    for (int s : named) {
      auto& v = doc->m_voices[static_cast<size_t>(s)];
      v.name = "Stimme " + std::to_string(s);
      v.displayMode = 2;
      // The red part wraps at 256 to stay in one byte: slot 9 gives 360 % 256 = 104.
      v.colour = static_cast<int32_t>(RGB(40 * s % 256, 120, 200));
    }
  }
  // A tone active over s0 .. s0 + length - 1; marked in the view unless
  // told otherwise. Returns its first cell.
  int add(int s0, int length, int pitch = 60, int velocity = 80, int voice = 0, bool mark = true) {
    CToneNote* note = doc->toneTable()->addNote();
    note->midiPitch = static_cast<uint8_t>(pitch);
    note->velocity = static_cast<uint8_t>(velocity);
    note->voice = static_cast<uint8_t>(voice);
    // All cells of the tone point to the same note, so changing pitch, velocity or voice there
    // changes the whole tone.
    std::vector<CTableTone> cells(static_cast<size_t>(length));
    for (CTableTone& c : cells) {
      c.note = note;
      c.active = 1;
    }
    int c0 = -1;
    // Fills c0 with the tone's cell index at s0. The marking below needs it, so the insertion
    // comes first.
    doc->toneTable()->insertTone(cells, s0, &c0);
    if (mark) {
      view->model().setToneMarked(s0, c0, true);
      // Marking changes the model; this refresh carries it on to the panel. An unmarked tone is
      // added without a refresh.
      view->invalidateView();
    }
    return c0;
  }
  const CToneNote* noteOf(const CToneRange& r) const { return doc->toneTable()->getCell(r[0], r[1]).note; }
  // Returns one value per marked tone, in marking order: 0 is velocity, 1 pitch, 2 first sample,
  // anything else the length in samples.
  std::vector<int> marked(int what) const {
    std::vector<int> out;
    for (const CToneRange& r : view->model().m_markedTones) {
      const CToneNote* n = noteOf(r);
      CToneRange seg = r;
      // Start and length come from the active segment in the table, not from the mark. Both ends
      // are inclusive, so a tone over 100 to 149 gives 149 - 100 + 1 = 50.
      doc->toneTable()->findActiveSegment(r[0], r[1], seg);
      out.push_back(what == 0 ? n->velocity : what == 1 ? n->midiPitch : what == 2 ? seg[0] : seg[2] - seg[0] + 1);
    }
    return out;
  }
  // Looks the control up by its object name. findChild returns null for an unknown id, and the
  // callers here use the result unchecked, so ids must exist in the panel.
  QLineEdit* fieldOf(int id) const { return panel->findChild<QLineEdit*>(ctlName(id)); }
  QPushButton* buttonOf(int id) const { return panel->findChild<QPushButton*>(ctlName(id)); }
  // Fields not listed keep the text they show and are applied along with the others. An empty list
  // is therefore a plain click on the button.
  void apply(const std::vector<std::pair<int, QString>>& entries) {
    for (const auto& [id, text] : entries) fieldOf(id)->setText(text);
    QTest::mouseClick(buttonOf(CTonInfoWnd::kApplyId), Qt::LeftButton);
    QApplication::processEvents();
  }
  int undoSteps() const { return docUndoCache().getStepCount(doc.get()); }
  std::string lastMessage() const {
    const auto shown = messages.shown();
    return shown.empty() ? std::string() : shown.back().text;
  }
  QImage grabPanel(const QString& name) {
    const QImage img = panel->grab().toImage();
    saveTestImage(img, name);
    return img;
  }

  ScriptedMessageService messages;
  // Declared after messages because it refers to it: members are destroyed in reverse order, so
  // the scope ends while the service still exists.
  ScopedMessageService scope{messages};
  CSpektrumAmplDiagr* ampl = nullptr;
  CTonInfoWnd* panel = nullptr;
};

// Looks for pure red, the colour of the too-narrow warning. One exact pixel is enough, so blended
// edges of the letters do not matter.
bool hasRed(const QImage& img) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) == qRgb(255, 0, 0)) return true;
  return false;
}

// ---- Layout ----

TEST_F(TonePanel, WithoutMarkedTonesEverythingIsEmptyAndDisabled) {
  ASSERT_TRUE(ampl->panelHolder()->isVisible());
  ASSERT_TRUE(panel->isUsable());
  // With nothing marked the counter shows a slash instead of 0.
  EXPECT_EQ(panel->counterText(), QString::fromUtf8("Markierte Töne: /"));
  for (int id : {1511, 1521, 1531, 1541}) {
    EXPECT_TRUE(fieldOf(id)->isVisible()) << id;
    EXPECT_FALSE(fieldOf(id)->isEnabled()) << id;
    EXPECT_TRUE(fieldOf(id)->text().isEmpty()) << id;
  }
  for (int id : {1110, 1111, 1112, 1560, 1570}) EXPECT_FALSE(buttonOf(id)->isEnabled()) << id;
  // These buttons live in the panel's button pool and are not child widgets, so they are found
  // through their op number and state 2 is compared instead of isEnabled().
  for (int op = 13; op <= 21; ++op) EXPECT_EQ(panel->pool().buttons()[panel->pool().getButInd(op)].state, 2) << op;
  // Nothing to apply to: no message, no step.
  panel->OnApply();
  // The handlers are called directly since a click on a disabled button would not reach them.
  panel->OnChangeVoice(1110);
  EXPECT_TRUE(messages.shown().empty());
  EXPECT_EQ(undoSteps(), 0);
  grabPanel("tone-panel-0-marked");
}

TEST_F(TonePanel, BelowTheDefaultWidthOnlyTheWarningShows) {
  int h = 0;
  // 289 is one below the smallest usable width; the call with 290 further down pins the other side
  // of the limit.
  panel->UpdateTonInfo(0, 0, 289, 289, -1, nullptr, -1, -1, -1, -1, -1, &h);
  EXPECT_FALSE(panel->isUsable());
  EXPECT_FALSE(fieldOf(1511)->isVisible());
  EXPECT_FALSE(buttonOf(1560)->isVisible());
  panel->renderOffscreen();
  EXPECT_TRUE(hasRed(panel->lastPaint()));
  saveTestImage(panel->lastPaint(), "tone-panel-too-narrow");
  // The commands do nothing while the panel is too narrow.
  add(100, 50);
  // add() refreshed the view, which may lay the panel out again, so the narrow width is set anew.
  // A marked tone is passed this time, which leaves the width as the reason for OnApply to do
  // nothing.
  panel->UpdateTonInfo(0, 0, 289, 289, -1, &view->model().m_markedTones, -1, -1, -1, -1, -1, nullptr);
  fieldOf(1511)->setText("5");
  panel->OnApply();
  EXPECT_EQ(marked(0), std::vector<int>{80});

  panel->UpdateTonInfo(0, 0, 290, 290, -1, nullptr, -1, -1, -1, -1, -1, &h);
  EXPECT_TRUE(panel->isUsable());
  EXPECT_TRUE(fieldOf(1511)->isVisible());
  panel->renderOffscreen();
  EXPECT_FALSE(hasRed(panel->lastPaint()));
  // The height handed out through the last argument must be the one the panel reports itself.
  EXPECT_EQ(panel->panelHeight(), h);
}

TEST_F(TonePanel, VoiceRowsStandInSlotOrderAndShowWhichVoicesAreUsed) {
  // Given out of order on purpose; the rows must follow the slot numbers.
  nameVoices({9, 0, 4});
  add(100, 50, 60, 80, 4);
  // The names were changed directly in the document, so the views are told before the rows are
  // read.
  doc->UpdateAllViews(nullptr, 15, nullptr);
  EXPECT_EQ(panel->shownVoices(), (std::vector<int>{0, 4, 9}));
  // Runs parallel to shownVoices() and not to the slots: entry 1 belongs to slot 4, the voice of
  // the added tone.
  EXPECT_EQ(panel->voiceUsed(), (std::vector<bool>{false, true, false}));
  int lastY = -1;
  for (int i = 0; i < 3; ++i) {
    // Button ids count rows, not slots, so 1111 is the second row and carries voice 4.
    QPushButton* b = buttonOf(1110 + i);
    EXPECT_TRUE(b->isVisible()) << i;
    EXPECT_TRUE(b->isEnabled()) << i;
    EXPECT_GT(b->y(), lastY);
    lastY = b->y();
  }
  EXPECT_EQ(buttonOf(1110)->text(), "Stimme 0");
  EXPECT_EQ(buttonOf(1111)->text(), "Stimme 4");
  EXPECT_EQ(buttonOf(1112)->text(), "Stimme 9");
  for (int id = 1113; id <= 1123; ++id) EXPECT_FALSE(buttonOf(id)->isVisible()) << id;
  EXPECT_EQ(panel->counterText(), QString::fromUtf8("Markierte Töne: 1"));
  grabPanel("tone-panel-1-marked");
}

TEST_F(TonePanel, AVoiceButtonSetsTheVoiceOfAllMarkedTonesInOneUndoStep) {
  add(100, 50, 60, 80, 0);
  add(200, 50, 64, 80, 1);
  // Has the same voice as the first tone but is not marked, so it must keep voice 0 below.
  add(300, 50, 67, 80, 0, false);
  // Slots 0, 1 and 2 are named, so the third row stands for voice 2.
  QTest::mouseClick(buttonOf(1112), Qt::LeftButton);
  for (const CToneRange& r : view->model().m_markedTones) EXPECT_EQ(noteOf(r)->voice, 2);
  EXPECT_EQ(doc->toneTable()->getCell(300, 0).note->voice, 0);
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(docUndoCache().getUndoText(doc.get()), "Stimme von Tönen ändern");
  EXPECT_EQ(panel->voiceUsed(), (std::vector<bool>{false, false, true}));
  // A row beyond the shown voices does nothing.
  panel->OnChangeVoice(1113);
  EXPECT_EQ(undoSteps(), 1);
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  // The marks outlast this undo, so the tones can still be reached through them. Each gets its own
  // former voice back, not a common one.
  EXPECT_EQ(noteOf(view->model().m_markedTones[0])->voice, 0);
  EXPECT_EQ(noteOf(view->model().m_markedTones[1])->voice, 1);
}

TEST_F(TonePanel, SeveralTonesShowTheirRangesAndThreeTonesAreGrabbed) {
  add(100, 50, 60, 70);
  add(200, 30, 72, 90);
  add(300, 80, 65, 80);
  EXPECT_EQ(panel->counterText(), QString::fromUtf8("Markierte Töne: 3"));
  EXPECT_EQ(fieldOf(1511)->text(), "[70 - 90]");
  EXPECT_EQ(fieldOf(1521)->text(), "[60 - 72]");
  // Times are shown in seconds: starts 100 to 300 at 100 samples a second give 1.000 to 3.000, and
  // lengths 30 to 80 give 0.300 to 0.800.
  EXPECT_EQ(fieldOf(1531)->text(), "[1.000 - 3.000]");
  EXPECT_EQ(fieldOf(1541)->text(), "[0.300 - 0.800]");
  std::pair<int, int> v, p, b, d;
  // Fills the pairs in field order: volume, pitch, begin, duration. The values are in samples
  // here, hence 30 and 80.
  panel->getMarkedNoteRanges(v, p, b, d);
  EXPECT_EQ(d, std::make_pair(30, 80));
  int first = 0, last = 0;
  panel->getMarkedTimeBounds(&first, &last);
  EXPECT_EQ(first, 100);
  // The bound is inclusive: the last tone covers 300 to 300 + 80 - 1 = 379.
  EXPECT_EQ(last, 379);
  grabPanel("tone-panel-3-marked");
  // Enter in an untouched field changes nothing.
  apply({});
  // The fields still hold range texts such as "[60 - 72]", which the parser accepts as "no
  // change".
  EXPECT_EQ(marked(1), (std::vector<int>{60, 72, 65}));
}

// ---- The MIDI-note fields ----

TEST(TonInfoParse, RelativeAndAbsoluteEntries) {
  // Mode 0 means no change, 1 an absolute value, 2 a difference, 3 a factor. A scale of 0 asks for
  // whole numbers; 100 turns seconds into samples. The value column is the absolute value or the
  // difference, depending on the mode.
  struct Case {
    const char* text;
    bool allowFactor;
    double scale;
    bool ok;
    int mode, value;
    double factor;
  };
  // Scaled values round to the nearest sample with halves away from zero: 0.005 * 100 = 0.5 gives
  // 1, and -0.005 gives -1. A space after the sign is accepted, one at the end is not. "1e300" is
  // refused because it fits no int.
  const Case cases[] = {
      {"[60 - 72]", false, 0, true, 0, 0, 0},
      {"+2", false, 0, true, 2, 2, 0},
      {"- 3", false, 0, true, 2, -3, 0},
      {"-0.5", false, 100, true, 2, -50, 0},
      {"+0.005", false, 100, true, 2, 1, 0},
      {"-0.005", false, 100, true, 2, -1, 0},
      {"*0.5", true, 0, true, 3, 0, 0.5},
      {"* 2", true, 100, true, 3, 0, 2.0},
      {"*0.5", false, 0, false, 0, 0, 0},
      {"*-1", true, 0, false, 0, 0, 0},
      {"80", false, 0, true, 1, 80, 0},
      {"1.25", false, 100, true, 1, 125, 0},
      {"1.5", false, 0, false, 0, 0, 0},
      {"", false, 0, false, 0, 0, 0},
      {"+", false, 0, false, 0, 0, 0},
      {"2 ", false, 0, false, 0, 0, 0},
      {"+2 ", false, 0, false, 0, 0, 0},
      {"1e300", false, 100, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int mode = -1, absolute = 0, delta = 0;
    double factor = 0;
    EXPECT_EQ(parseRelativeValue(QString::fromUtf8(c.text), c.allowFactor, c.scale, &mode, &absolute, &delta,
                                 &factor),
              c.ok)
        << c.text;
    // After a refusal the output values are not looked at, so the table's zeros in those rows mean
    // nothing.
    if (!c.ok) continue;
    EXPECT_EQ(mode, c.mode) << c.text;
    if (c.mode == 1) {
      EXPECT_EQ(absolute, c.value) << c.text;
    } else if (c.mode == 2) {
      EXPECT_EQ(delta, c.value) << c.text;
    } else if (c.mode == 3) {
      // Exact comparison works because 0.5 and 2.0 have exact binary forms.
      EXPECT_EQ(factor, c.factor) << c.text;
    }
  }
}

TEST_F(TonePanel, RelativeEntriesChangeAllMarkedTonesInOneStep) {
  add(100, 50, 60, 81);
  add(200, 30, 72, 1);
  apply({{1511, "*0.5"}, {1521, "+2"}});
  // 81 * 0.5 = 40.5 becomes 41, and 1 * 0.5 still ends at 1, the lowest volume.
  EXPECT_EQ(marked(0), (std::vector<int>{41, 1}));
  EXPECT_EQ(marked(1), (std::vector<int>{62, 74}));
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(docUndoCache().getUndoText(doc.get()), "Midi-Noten bearbeiten");
  EXPECT_TRUE(messages.shown().empty());
  // The fields show the new ranges and the view has the focus back.
  EXPECT_EQ(fieldOf(1521)->text(), "[62 - 74]");

  apply({{1531, "+0.5"}, {1541, "*2"}});
  // +0.5 s is 50 samples, so 100 and 200 move to 150 and 250, while the factor doubles the lengths
  // 50 and 30.
  EXPECT_EQ(marked(2), (std::vector<int>{150, 250}));
  EXPECT_EQ(marked(3), (std::vector<int>{100, 60}));
  EXPECT_EQ(panel->markedTones().size(), 2u);
  EXPECT_EQ(undoSteps(), 2);

  apply({{1541, "0"}});
  // A duration of 0 leaves a tone of one sample; the factor 0 below ends at the same minimum.
  EXPECT_EQ(marked(3), (std::vector<int>{1, 1}));
  apply({{1541, "+0.2"}});
  apply({{1541, "*0"}});
  EXPECT_EQ(marked(3), (std::vector<int>{1, 1}));
  // Four undos take back the four edits of begin and duration. The first step, with volume and
  // pitch, stays in place, and the starts and lengths are those from add().
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  // Marks the tones afresh after the undo, over the full length and the whole pitch range 21 to
  // 108, since marked() reads through the marks.
  view->model().markTonesInRange(0, kSamples - 1, 21, 108, nullptr);
  view->invalidateView();
  EXPECT_EQ(marked(2), (std::vector<int>{100, 200}));
  EXPECT_EQ(marked(3), (std::vector<int>{50, 30}));
}

TEST_F(TonePanel, AVolumeFactorOfAnySizeEndsInsideOneTo127) {
  add(100, 50, 60, 81);
  // The result is rounded and limited: 81 * 1.5 = 121.5 gives 122, and 81 * 0.001 gives 1. With
  // 1e300 the product is far beyond int, so the limit must take hold before the conversion.
  struct Case {
    const char* factor;
    int velocity;
  } cases[] = {{"*1e9", 127}, {"*1000", 127}, {"*1.5", 122}, {"*0.001", 1}, {"*1e300", 127}};
  for (const Case& c : cases) {
    apply({{1511, c.factor}});
    EXPECT_EQ(marked(0), std::vector<int>{c.velocity}) << c.factor;
    // Back to 81, so that each factor starts from the same volume.
    apply({{1511, "81"}});
  }
}

TEST_F(TonePanel, InvalidEntriesAreRefusedWithTheirMessageAndChangeNothing) {
  // The two tones are placed so that one of them alone breaks a limit: -0.5 s puts the first at
  // -20, +2 lifts the second to 109, and +3 s carries the second past the end. One such tone is
  // enough to refuse the whole edit.
  add(30, 50, 60, 80);
  add(200, 30, 107, 90);
  struct Case {
    std::vector<std::pair<int, QString>> entries;
    const char* message;
    int focus;
  };
  const std::string volume =
      "Ungültige Eingabe im Feld 'Lautstärke'. Bitte Wert zwischen 1 und 127 angeben. Alternativ '+5', '-5', "
      "'*0.5' usw. für eine relative Änderung.";
  const std::string pitch =
      "Ungültige Eingabe im Feld 'Ton-Nr'. Bitte Wert zwischen 21 und 108 angeben. Alternativ '+5', '-5' usw. für "
      "eine relative Änderung.";
  const std::string begin =
      "Ungültige Eingabe im Feld 'Beginn'. Bitte numerischen Wert >= 0.0 angeben. Alternativ '+0.5', '-0.5' usw. "
      "für eine relative Änderung.";
  const std::string duration =
      "Ungültige Eingabe im Feld 'Dauer'. Bitte numerischen Wert > 0.0 angeben. Alternativ '+0.5', '-0.5', '*0.5' "
      "usw. für eine relative Änderung.";
  // This message and the next belong to entries that are well formed but would take a marked tone
  // out of bounds.
  const std::string pitchRange =
      "Die Tonhöhenänderung an der/den Midi-Note(n) kann nicht vorgenommen werden, da dabei ungültige Tonhöhen "
      "(außerhalb von 21 - 108) entstehen würden.";
  const std::string position =
      "Die Lageänderung an der/den Midi-Note(n) kann nicht vorgenommen werden, da Noten über die zeitliche Grenzen "
      "der Dokumentdatei hinaus gehen würden.";
  // The message pointers refer to the strings above, which must outlive this table. The pitch
  // field takes no factor, so "*0.5" is refused there though the volume field accepts it.
  const Case cases[] = {
      {{{1511, ""}}, volume.c_str(), 1511},
      {{{1511, "128"}}, volume.c_str(), 1511},
      {{{1511, "5 "}}, volume.c_str(), 1511},
      // The fields are checked in their order.
      {{{1511, "0"}, {1521, "x"}}, volume.c_str(), 1511},
      {{{1521, "*0.5"}}, pitch.c_str(), 1521},
      {{{1521, "20"}}, pitch.c_str(), 1521},
      {{{1531, "abc"}}, begin.c_str(), 1531},
      {{{1541, "*"}}, duration.c_str(), 1541},
      {{{1521, "+2"}}, pitchRange.c_str(), 1521},
      {{{1531, "-0.5"}}, position.c_str(), 1531},
      {{{1541, "+3"}}, position.c_str(), 1541},
  };
  for (const Case& c : cases) {
    // Text typed by the case before could otherwise be refused first and bring up the wrong
    // message.
    doc->UpdateAllViews(nullptr, 15, nullptr);  // the fields as shown
    messages.clear();
    apply(c.entries);
    EXPECT_EQ(lastMessage(), c.message) << c.entries[0].second.toStdString();
    // The focus goes to the refused field, so the user can correct it at once.
    EXPECT_EQ(QApplication::focusWidget(), fieldOf(c.focus)) << c.entries[0].second.toStdString();
    EXPECT_EQ(undoSteps(), 0);
    EXPECT_EQ(marked(0), (std::vector<int>{80, 90}));
    EXPECT_EQ(marked(1), (std::vector<int>{60, 107}));
    EXPECT_EQ(marked(2), (std::vector<int>{30, 200}));
  }
}

TEST_F(TonePanel, ASingleToneCountsOnlyTheFieldsThatDiffer) {
  add(100, 50, 60, 80);
  EXPECT_EQ(fieldOf(1511)->text(), "80");
  EXPECT_EQ(fieldOf(1531)->text(), "1.000");
  EXPECT_EQ(fieldOf(1541)->text(), "0.500");
  // With one tone the fields show plain numbers, which count as absolute entries. Volume 80, begin
  // 1.000 and duration 0.500 equal the tone's own values, so the pitch is the one real change.
  apply({{1511, "80"}, {1521, "65"}});
  EXPECT_EQ(marked(0), std::vector<int>{80});
  EXPECT_EQ(marked(1), std::vector<int>{65});
  EXPECT_EQ(marked(2), std::vector<int>{100});
  EXPECT_EQ(undoSteps(), 1);
  ASSERT_TRUE(docUndoCache().undo(doc.get()));
  view->model().markTonesInRange(0, kSamples - 1, 21, 108, nullptr);
  EXPECT_EQ(marked(1), std::vector<int>{60});
}

TEST_F(TonePanel, AStepThatCannotBeStoredIsWarnedAboutOnce) {
  add(100, 50, 60, 80);
  {
    // Turns undo storage off for this block. Both edits must still go through, with a single
    // warning between them.
    ScopedUndoSettings undoOff(-1, -1, "");
    apply({{1511, "90"}});
    apply({{1511, "100"}});
  }
  EXPECT_EQ(marked(0), std::vector<int>{100});
  ASSERT_EQ(messages.shown().size(), 1u);
  EXPECT_NE(messages.shown()[0].text.find("Rückgängig"), std::string::npos);
}

TEST_F(TonePanel, HelpFollowsThePartOfThePanelUnderThePointer) {
  add(100, 50);
  const CButtonPoolButton& b = panel->pool().buttons()[panel->pool().getButInd(13)];
  // A pool button's help id is 0x10000 plus its command, here 40500 + 13.
  EXPECT_EQ(panel->OnHelpHitTest(b.x + 5, b.y + 5), 0x10000u + 40500 + 13);
  EXPECT_EQ(panel->OnHelpHitTest(5, 5), 0x2006Fu);
  EXPECT_EQ(panel->OnHelpHitTest(5, panel->waveGroup().top() + 1), 0x20070u);
  EXPECT_EQ(panel->OnCommandHelp(), 0x2006Fu);
  panel->UpdateTonInfo(0, 0, 200, 200, -1, nullptr, -1, -1, -1, -1, -1, nullptr);
  // On a panel that is too narrow, the point inside the wave group gives the panel's general help
  // id instead of the group's.
  EXPECT_EQ(panel->OnHelpHitTest(5, panel->waveGroup().top() + 1), 0x2006Fu);
}

// ---- Settings ----

TEST_F(TonePanel, TheWindowRecordKeepsThreeHeightsAndModes) {
  CSpektrumViewConf record;
  // The height 5 is raised to the minimum 18, 150 is kept, and the missing third entry becomes
  // 100. In the modes below, the missing third entry becomes 0, and so does the negative size.
  record.m_panelSizes = {5, 150};
  record.m_panelSizes2 = {2, 7};  // no such mode: off
  record.m_panelSize = -3;
  record.m_diagramm.m_nKeyHeight = 30;
  panel->LoadSettings(record);
  EXPECT_EQ(panel->m_sectionHeights, (std::array<int, 3>{18, 150, 100}));
  EXPECT_EQ(panel->m_freehandModes, (std::array<int, 3>{2, 0, 0}));
  EXPECT_EQ(panel->m_nRatingHeight, 0);
  EXPECT_EQ(panel->m_config.m_nKeyHeight, 30);

  panel->m_sectionHeights[2] = 90;
  CSpektrumViewConf saved;
  // Filled with five entries beforehand to show that saving replaces the list and leaves exactly
  // three.
  saved.m_panelSizes = {1, 2, 3, 4, 5};
  view->saveWindowLayout(saved);
  EXPECT_EQ(saved.m_panelSizes, (std::vector<int32_t>{18, 150, 90}));
  EXPECT_EQ(saved.m_panelSizes2, (std::vector<int32_t>{2, 0, 0}));
  EXPECT_EQ(saved.m_panelSize, 0);
  EXPECT_EQ(saved.m_diagramm, panel->m_config);
}

TEST_F(TonePanel, AMonoDocumentDropsTheStereoCarpetColouring) {
  panel->m_config.m_nCarpetDisplay = 4;
  // The refresh is what compares the setting with the number of channels and puts 4 back to 0.
  ampl->refreshFromSpectrum();
  EXPECT_EQ(panel->m_config.m_nCarpetDisplay, 0);
}

TEST_F(TonePanel, CancellingTheDiagramDialogKeepsTheSettings) {
  const CDiagrammKonfig before = panel->m_config;
  bool seen = false;
  // The dialog is modal and blocks OnDiagramConfig, so the timer is set first and fires inside the
  // dialog's own event loop. The flag proves that this code really ran.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<CDiagrammKonfigDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    seen = true;
    // Clicks near the corner, where the round indicator is; the centre of a wide radio button can
    // lie outside its clickable part.
    QTest::mouseClick(d->findChild<QRadioButton*>(ctlName(1000)), Qt::LeftButton, {}, QPoint(6, 6));
    d->findChild<QLineEdit*>(ctlName(1060))->setText("0");
    d->reject();
  });
  panel->OnDiagramConfig();
  EXPECT_TRUE(seen);
  EXPECT_EQ(panel->m_config, before);

  // The counterpart: the same entry, this time accepted, reaches the settings, so the field does
  // have an effect when the dialog is not cancelled.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<CDiagrammKonfigDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>(ctlName(1060))->setText("0");
    d->accept();
  });
  panel->OnDiagramConfig();
  EXPECT_EQ(panel->m_config.m_dPitchIntensity, 0.0);
}

// ---- In the pane ----

TEST_F(TonePanel, ThePaneScrollsThePanelAndTheViewSavesItsPosition) {
  // Low enough that the panel no longer fits the pane; the assertion below secures this, as there
  // would be nothing to scroll otherwise.
  sub()->resize(1100, 330);
  QApplication::processEvents();
  ampl->refreshFromSpectrum();
  ASSERT_LT(ampl->height(), CSpektrumAmplDiagr::kTopOffset + panel->panelHeight());
  auto* bar = ampl->findChild<QScrollBar*>(QStringLiteral("amplScroll"));
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), CSpektrumAmplDiagr::kTopOffset + panel->panelHeight() - ampl->height());
  ASSERT_GT(bar->maximum(), 20);
  // A position short of the maximum, so that a bar merely pushed to either end on the way back
  // would not pass for a restored one.
  const int pos = bar->maximum() - 10;
  bar->setValue(pos);
  EXPECT_EQ(panel->y(), -pos);
  // The position goes into the record and comes back.
  view->setViewMode(false, -1);
  EXPECT_FALSE(ampl->panelHolder()->isVisible());
  view->setViewMode(true, 0);
  EXPECT_TRUE(ampl->panelHolder()->isVisible());
  EXPECT_EQ(bar->value(), pos);
  EXPECT_EQ(panel->y(), -pos);
  // Other modes hide the panel.
  view->setRightPaneMode(0);
  EXPECT_FALSE(ampl->panelHolder()->isVisible());
}

// At the pane's default width, with its scroll bar taking room, the
// panel's texts are whole: the hints take more lines where they need them.
TEST_F(TonePanel, AtTheDefaultWidthNoTextIsClipped) {
  add(100, 50);
  sub()->resize(1100, 330);
  QApplication::processEvents();
  // The checks below count for the default width alone, so the test stops if the window gives the
  // pane another one.
  ASSERT_EQ(ampl->width(), CSpektrumAmplDiagr::GetDefaultWidth());
  ampl->refreshFromSpectrum();
  ASSERT_TRUE(ampl->findChild<QScrollBar*>(QStringLiteral("amplScroll"))->isVisible());
  ASSERT_TRUE(panel->isUsable());
  for (int id : {1560, 1570, 1711, 1712}) {
    QPushButton* b = buttonOf(id);
    ASSERT_TRUE(b->isVisible()) << id;
    EXPECT_LE(b->sizeHint().width(), b->width()) << b->text().toStdString();
  }
  RECT above{};
  for (int i = 0; i < 2; ++i) {
    const CTextLabel& hint = panel->hintLabel(i);
    RECT r{};
    hint.getRect(r);
    const QRect room(r.left, r.top, r.right - r.left, r.bottom - r.top);
    // The width is fixed and the text wraps, so a longer text needs more height. If the label is
    // too low, or a single word too wide, the needed rectangle sticks out of the room.
    const QRect need = QFontMetrics(hint.font()->font()).boundingRect(room, Qt::TextWordWrap, hint.text());
    EXPECT_TRUE(room.contains(need)) << hint.text().toStdString();
    EXPECT_LE(r.right, panel->width() - 10);
    // The second hint must start below the first, also when the first has grown by a line.
    if (i == 1) {
      EXPECT_GE(r.top, above.bottom);
    }
    above = r;
  }
  panel->renderOffscreen();
  saveTestImage(panel->lastPaint(), "tone-panel-default-width");
}

TEST_F(TonePanel, MarkingInTheViewUpdatesThePanel) {
  EXPECT_TRUE(panel->markedTones().empty());
  add(100, 50, 60, 80);
  EXPECT_EQ(panel->markedTones().size(), 1u);
  // Clearing touches the model; the panel takes over the empty list with the refresh that follows.
  view->model().clearMarkedTones();
  view->invalidateView();
  EXPECT_TRUE(panel->markedTones().empty());
  EXPECT_EQ(panel->counterText(), QString::fromUtf8("Markierte Töne: /"));
}

}  // namespace
