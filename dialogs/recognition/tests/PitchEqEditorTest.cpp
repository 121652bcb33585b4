/*
 * Drives a real editor widget with simulated mouse events and checks the node lists it edits. The
 * editor works through pointers on the fixture's two parallel vectors, so the tests read the
 * outcome there, while the callbacks count beeps and changes and keep the last label value. Mouse
 * positions come from the editor's own coordinate functions, which the first test checks by
 * themselves.
 */
#include "dialogs/recognition/PitchEqEditor.h"
#include "framework/ui/GdiTools.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// An editor of 88 keys of 5 pixels over nodes 21 (1.0), 60 (0.1), 62 (0.5)
// and 108 (1.0), counting beeps and changes.
struct PitchEqEditorTest : ::testing::Test {
  // Declared before the editor, which holds pointers to both vectors, so they are destroyed after
  // it. Entry i of one belongs to entry i of the other.
  std::vector<int32_t> pitches{21, 60, 62, 108};
  std::vector<float> weights{1.0f, 0.1f, 0.5f, 1.0f};
  CPitchEqEditor editor;
  int beeps = 0, changes = 0;
  // Starts at a value that no test expects, so a check for -1.0 or 0.0 passes only after onLabel
  // was called.
  double label = -2;

  void SetUp() override {
    editor.setFixedSize(47 + 7 + 88 * 5, 150);
    editor.setNodes(&pitches, &weights);
    editor.beep = [this] { ++beeps; };
    editor.onChanged = [this] { ++changes; };
    editor.onLabel = [this](double v) { label = v; };
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  }
  // Reads the vectors at the time of the call: after an insertion or a drag past a neighbour, the
  // same index can mean another node.
  QPoint node(size_t i) const {
    return {editor.xOfPitch(pitches[i]), editor.yOfValue(weights[i])};
  }
  void move(QPoint p) { QTest::mouseMove(&editor, p); }
  // The path needs at least one point, since the button is released at its last one.
  void drag(QPoint from, const std::vector<QPoint>& path) {
    move(from);
    QTest::mousePress(&editor, Qt::LeftButton, {}, from);
    for (QPoint p : path) move(p);
    QTest::mouseRelease(&editor, Qt::LeftButton, {}, path.back());
  }
  void rightClick(QPoint p) {
    move(p);
    QTest::mouseClick(&editor, Qt::RightButton, {}, p);
  }
};

TEST_F(PitchEqEditorTest, CoordinatesFollowTheKeyColumnsAndThreeDecades) {
  EXPECT_EQ(editor.keyWidth(), 5);
  EXPECT_EQ(editor.xOfPitch(21), 47 + 2);
  EXPECT_EQ(editor.pitchAt(editor.xOfPitch(77)), 77);
  EXPECT_EQ(editor.curveBase(), 105 - 7);
  EXPECT_EQ(editor.yOfValue(1.0), 7);
  // 0.001 and 0 share the lowest line, and valueAt reads that line as 0, so 0.001 does not survive
  // the way there and back.
  EXPECT_EQ(editor.yOfValue(0.001), editor.curveBase());
  EXPECT_EQ(editor.yOfValue(0.0), editor.curveBase());
  // Row 0 lies above the line of 1.0 at row 7, so the value is held at 1.0.
  EXPECT_DOUBLE_EQ(editor.valueAt(0), 1.0);
  EXPECT_DOUBLE_EQ(editor.valueAt(editor.curveBase()), 0.0);
  EXPECT_NEAR(editor.valueAt(7 + 91 / 3), std::pow(10.0, -(91.0 / 3) / 91 * 3), 1e-12);
}

TEST_F(PitchEqEditorTest, RightClickAddsOnAFreePitchAndBeepsOnAnOccupiedOne) {
  // Pitch 60 is taken, though its node lies far below the click.
  rightClick({editor.xOfPitch(60), 10});
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(pitches.size(), 4u);
  EXPECT_EQ(changes, 0);

  rightClick({editor.xOfPitch(40), editor.yOfValue(0.01)});
  EXPECT_EQ(pitches, (std::vector<int32_t>{21, 40, 60, 62, 108}));
  // The click falls on a whole pixel, so the value is only close to 0.01. It stands at index 1
  // because the weights shift along with the sorted pitches.
  EXPECT_NEAR(weights[1], 0.01, 1e-3);
  EXPECT_EQ(editor.hotNode(), 1);
  EXPECT_EQ(changes, 1);

  // The new node is hot: a second right click deletes it again.
  rightClick(node(1));
  EXPECT_EQ(pitches, (std::vector<int32_t>{21, 60, 62, 108}));
  EXPECT_EQ(label, -1.0);
  EXPECT_EQ(changes, 2);

  // Outside the curve area nothing happens.
  rightClick({10, 10});
  EXPECT_EQ(pitches.size(), 4u);
  EXPECT_EQ(beeps, 1);
}

TEST_F(PitchEqEditorTest, EndNodesBeepInsteadOfBeingDeleted) {
  rightClick(node(0));
  rightClick(node(3));
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(pitches, (std::vector<int32_t>{21, 60, 62, 108}));
}

TEST_F(PitchEqEditorTest, DragsSkipOccupiedPitchesAndKeepTheListSorted) {
  const QPoint start = node(1);
  // Onto 62 (taken): the node stays at 60; then on to the free 63.
  drag(start, {{editor.xOfPitch(62), start.y()}});
  EXPECT_EQ(pitches, (std::vector<int32_t>{21, 60, 62, 108}));
  EXPECT_EQ(changes, 0);
  drag(start, {{editor.xOfPitch(62), start.y()}, {editor.xOfPitch(63), start.y()}});
  // The node passed 62 and so moved from index 1 to 2, taking its weight of 0.1 along.
  EXPECT_EQ(pitches, (std::vector<int32_t>{21, 62, 63, 108}));
  EXPECT_FLOAT_EQ(weights[2], 0.1f);
  EXPECT_FALSE(editor.isDragging());
  // Far to the left: clamped, and 21 is taken, so it stops at 22.
  drag(node(2), {{editor.xOfPitch(22), start.y()}, {-50, start.y()}});
  // The path visits 22 first because a move onto a taken pitch leaves the node where it was.
  EXPECT_EQ(pitches, (std::vector<int32_t>{21, 22, 62, 108}));
}

TEST_F(PitchEqEditorTest, TheFirstNodeOnlyChangesItsValue) {
  drag(node(0), {{editor.xOfPitch(30), editor.yOfValue(0.1)}});
  EXPECT_EQ(pitches.front(), 21);
  EXPECT_NEAR(weights.front(), 0.1, 1e-3);
}

TEST_F(PitchEqEditorTest, BelowTheAreaGivesZeroOnTheLowestLine) {
  // Row 140 is well below the lowest line at row 98.
  drag(node(2), {{node(2).x(), 140}});
  EXPECT_EQ(weights[2], 0.0f);
  EXPECT_EQ(label, 0.0);
  // The node's marker sits on the lowest line, labelled "0.001 = 0".
  const QImage img = editor.render();
  // The image is for looking at; a failed save does not fail the test.
  img.save(QS_TEST_OUT_DIR "/PitchEqEditor.png");
  EXPECT_EQ(img.pixelColor(node(2).x(), editor.curveBase()), toQColor(paletteColors[9]));
}

}  // namespace
