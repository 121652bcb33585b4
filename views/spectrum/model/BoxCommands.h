#pragma once
#include "documents/SpecBox.h"

#include <functional>
#include <vector>

class CSpectrumViewModel;
class CSpektrumDok;
struct CBoxDuplicateDlgConf;

// What the box commands ask of the program around the view: the box
// dialogs. A hook returns true for OK; an absent hook counts as cancelled.
struct CBoxDialogHooks {
  // The properties dialog of a box of family (0 frequency, 1 tone view) and
  // kind; it edits the copy of the box in place (its bounds are for the
  // dialogs that show the box's extent).
  std::function<bool(int family, int kind, CSpecBoxHandle& box)> editBox;
  // "Box in anderes Profil duplizieren": target profile in (the last one
  // chosen) and out; the current profile is never offered.
  std::function<bool(const CSpektrumDok& doc, int currentProfile, int& targetProfile)> duplicateBox;
  // "Boxen in anderes Profil duplizieren" for the family, likewise.
  std::function<bool(const CSpektrumDok& doc, int family, int currentProfile, int& targetProfile)> duplicateBoxes;
};
CBoxDialogHooks& boxDialogHooks();

// The commands of the menu "Bo&xen" on the view's family, edit profile,
// marked range and the box under the pointer. Every change records one
// undo step first, marks the document modified and updates its views
// (hint 15); soundChanged follows the changes that can sound differently.
class CBoxCommands {
 public:
  CBoxCommands(CSpectrumViewModel& view, CBoxDuplicateDlgConf& boxTarget, CBoxDuplicateDlgConf& boxesTarget,
               std::function<void()> soundChanged = {});

  // The list of the family's current profile; null without a document.
  std::vector<CSpecBoxHandle>* boxList(int kind) const;
  // The box under the pointer, null during a drag or when there is none.
  CSpecBoxHandle* hoveredBox() const;
  // Rows of the family: frequency count, or 880 in the tone view.
  int rowCount() const;

  // A new box of the kind, 46 × 20 pixels around the centre of the visible
  // area. False when the view family has no such kind.
  bool insertNewBox(int kind);
  bool editHoveredBox();
  bool duplicateHoveredBox();
  bool duplicateHoveredBoxToProfile();
  bool duplicateRangeToProfile();
  bool deleteHoveredBox();
  bool deleteRange();
  bool stretchHoveredBoxTime();
  bool stretchHoveredBoxVertical();

  // A box lies in the marked range when its first sample is not before the
  // range and its last sample (end - 1) not after it.
  static bool insideRange(const CSpecBoxHandle& h, int rangeFirst, int rangeLast);

 private:
  void finish(bool sound);
  void marked(int& first, int& last) const;

  CSpectrumViewModel& m_view;
  CBoxDuplicateDlgConf& m_boxTarget;
  CBoxDuplicateDlgConf& m_boxesTarget;
  std::function<void()> m_soundChanged;
};

// The kind "Neue ...box" creates in the family: the bridge box only in the
// frequency view, the multi-transposition box only in the tone view, the
// transposition box is kind 3 or 2. -1 when the command is disabled.
int newBoxKind(int commandId, int family);
