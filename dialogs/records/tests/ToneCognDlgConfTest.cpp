/*
 * Tests the settings record of the tone-cognition dialog, whose archive has grown by one field per
 * version up to version 5. Loading fills the fields an older archive lacks with defaults, whatever
 * the record held before. The rest covers the texts of the note-view modes and the equality of
 * step ids.
 */
#include "dialogs/records/ToneCognDlgConf.h"

#include "RecordTestUtil.h"

using namespace record_test;

namespace {

TEST(ToneCognDlgConfTest, GoldenBytesRoundTripAndTruncation) {
  CToneCognDlgConf c;
  c.m_bExtended = 1;
  c.m_bKeepMelodies = 0;
  c.m_nNoteViewMode = 4;
  c.m_bShowInactiveOld = 1;
  expectArchive(ByteWriter().i32(5).i32(0).i32(1).i32(1).i32(0).i32(0).get(), c);
}

TEST(ToneCognDlgConfTest, OlderVersionsAddOneFieldEach) {
  struct Case {
    int version;
    Bytes fields;
    CToneCognDlgConf expected;
  };
  auto conf = [](int extended, int keep, int keyboard, int mode, int inactive) {
    CToneCognDlgConf c;
    c.m_bExtended = extended;
    c.m_bKeepMelodies = keep;
    c.m_bShowKeyboard = keyboard;
    c.m_nNoteViewMode = mode;
    c.m_bShowInactiveOld = inactive;
    return c;
  };
  // Version 1 holds just the keyboard flag. Version 2 adds keeping melodies, 3 the view mode, 4
  // the inactive flag and 5 the extended flag, which is stored in front of the others. Version 8
  // reads like 5.
  const std::vector<Case> cases = {
      {1, ByteWriter().i32(0).get(), conf(0, 1, 0, 0, 0)},
      {2, ByteWriter().i32(0).i32(0).get(), conf(0, 0, 0, 0, 0)},
      {3, ByteWriter().i32(0).i32(0).i32(2).get(), conf(0, 0, 0, 2, 0)},
      {4, ByteWriter().i32(0).i32(0).i32(2).i32(1).get(), conf(0, 0, 0, 2, 1)},
      {5, ByteWriter().i32(1).i32(0).i32(0).i32(2).i32(1).get(), conf(1, 0, 0, 2, 1)},
      {8, ByteWriter().i32(1).i32(0).i32(0).i32(2).i32(1).get(), conf(1, 0, 0, 2, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Differs from the defaults in the fields that old versions lack. For version 1, keeping
    // melodies must go from 0 back to 1 and the mode from 3 to 0.
    CToneCognDlgConf start = conf(1, 0, 1, 3, 1);
    EXPECT_EQ(loaded(ByteWriter().i32(c.version).bytes(c.fields).get(), start), c.expected);
  }
  // A note-view mode outside 0..4 takes the default.
  EXPECT_EQ(loaded<CToneCognDlgConf>(ByteWriter().i32(3).i32(1).i32(1).i32(5).get()).m_nNoteViewMode, 0);
}

TEST(ToneCognDlgConfTest, NoteViewModeTextsAndStepIds) {
  const char* texts[] = {"vollständig", "mittel", "klein", "aus (nur Akkorde)", "wie vor Dialog"};
  for (int m = 0; m < 5; ++m) EXPECT_EQ(CToneCognDlgConf::getNoteViewModeString(m), texts[m]);
  EXPECT_EQ(CToneCognAssistStepId(), CToneCognAssistStepId(0, -1));
  // Both numbers take part in the comparison: the same step with another second value is a
  // different id.
  EXPECT_NE(CToneCognAssistStepId(3, 0), CToneCognAssistStepId(3, 1));
  EXPECT_EQ(CToneCognAssistStepId(3, 2), CToneCognAssistStepId(3, 2));
}

TEST(ToneCognDlgConfDeathTest, UnknownNoteViewModeIsAnInternalError) {
  // 5 is the first value past the table. The call has to end the process, so it runs in a child
  // process whose error output is searched for the text.
  EXPECT_DEATH(CToneCognDlgConf::getNoteViewModeString(5), "Invalid mode value");
}

}  // namespace
