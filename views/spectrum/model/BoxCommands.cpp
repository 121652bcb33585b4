// The box commands of the spectrum view: new boxes, their properties,
// duplicates, deletion and stretching, one box or the marked range.
#include "views/spectrum/model/BoxCommands.h"

#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/NumericHelpers.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>

// Edits the document's box lists for the view, which supplies the family, edit profile, marked
// range and hit box; familyLists turns family and profile into the lists a command works on. A
// command first checks that there is something to act on, asks a dialog hook or message box where
// it needs one, pushes the undo step, changes the list and then calls finish. The step is pushed
// before the change so that it can still take in the old state, and a cancelled dialog leaves no
// step behind. A pointer from hoveredBox goes into a vector and holds only until that list grows
// or shrinks.
CBoxDialogHooks& boxDialogHooks() {
  static CBoxDialogHooks hooks;
  return hooks;
}

// A kind number has a meaning only together with its family: 40096 gives 3 in family 0 but 2 in
// family 1, and 40097 gives 3 in family 1 but -1 in family 0.
int newBoxKind(int commandId, int family) {
  switch (commandId) {
    case 40093: return 0;
    case 40094: return 1;
    case 40095: return family == 0 ? 2 : -1;
    case 40096: return family == 0 ? 3 : 2;
    case 40097: return family == 1 ? 3 : -1;
  }
  return -1;
}

namespace {

constexpr int kBoxHint = 15;

// Lists that do not exist yet are created on the way, so a caller can index any kind below
// kBoxLists in the result. Any non-zero family means the tone boxes. Null stands for no document
// or a profile outside 0..kProfiles-1.
CSpektrumDok::BoxLists* familyLists(CSpektrumDok* doc, int family, int profile) {
  if (!doc || profile < 0 || profile >= CSpektrumDok::kProfiles) return nullptr;
  auto& lists = family ? doc->m_toneBoxes : doc->m_freqBoxes;
  if (static_cast<size_t>(profile) >= lists.size()) lists.resize(CSpektrumDok::kProfiles);
  auto& l = lists[static_cast<size_t>(profile)];
  if (l.size() < CSpektrumDok::kBoxLists) l.resize(CSpektrumDok::kBoxLists);
  return &l;
}

std::unique_ptr<CSpecBox> createBox(int family, int kind) {
  if (family) return createToneViewBox(kind);
  return createFreqViewBox(kind);
}

}  // namespace

// Only references to the view and the two target records are kept, so these must outlive this
// object. The profile chosen in a dialog is written back into the records as the next preset.
CBoxCommands::CBoxCommands(CSpectrumViewModel& view, CBoxDuplicateDlgConf& boxTarget,
                           CBoxDuplicateDlgConf& boxesTarget, std::function<void()> soundChanged)
    : m_view(view), m_boxTarget(boxTarget), m_boxesTarget(boxesTarget), m_soundChanged(std::move(soundChanged)) {}

// The result points into the document itself, so a change made through it changes the project. The
// const covers this object only: familyLists may still add empty lists to the document.
std::vector<CSpecBoxHandle>* CBoxCommands::boxList(int kind) const {
  if (kind < 0 || kind >= CSpektrumDok::kBoxLists) return nullptr;
  auto* lists = familyLists(m_view.document(), m_view.m_viewMode, m_view.m_editProfile);
  return lists ? &(*lists)[static_cast<size_t>(kind)] : nullptr;
}

// The view remembers its hit as kind and index, not as a pointer, so both are checked against the
// present list before use.
CSpecBoxHandle* CBoxCommands::hoveredBox() const {
  if (m_view.m_boxHit != 1 || m_view.m_boxDragging) return nullptr;
  auto* list = boxList(m_view.m_boxKind);
  if (!list || m_view.m_boxIndex < 0 || m_view.m_boxIndex >= static_cast<int>(list->size())) return nullptr;
  return &(*list)[static_cast<size_t>(m_view.m_boxIndex)];
}

int CBoxCommands::rowCount() const {
  return m_view.m_viewMode ? CSpecBoxHandle::kToneRows : m_view.getFrqCount();
}

// The end of a box is exclusive while both range limits are inclusive: a box with first 100 and
// end 200 fits the range 100..199 but not 100..198. Overlapping the range is not enough.
bool CBoxCommands::insideRange(const CSpecBoxHandle& h, int rangeFirst, int rangeLast) {
  return h.first >= rangeFirst && h.end - 1 <= rangeLast;
}

// Sorts the two ends, because insideRange needs the smaller one first.
void CBoxCommands::marked(int& first, int& last) const {
  first = std::min(m_view.m_rangeStart, m_view.m_rangeEnd);
  last = std::max(m_view.m_rangeStart, m_view.m_rangeEnd);
}

// Must come after the change, so that the sound callback and the views find the new lists. The
// document is used without a test; a caller must know that there is one, which a non-null
// hoveredBox already proves.
void CBoxCommands::finish(bool sound) {
  CSpektrumDok* doc = m_view.document();
  if (sound && m_soundChanged) m_soundChanged();
  doc->setModified();
  doc->UpdateAllViews(nullptr, kBoxHint);
}

bool CBoxCommands::insertNewBox(int kind) {
  CSpektrumDok* doc = m_view.document();
  auto* list = boxList(kind);
  if (!doc || !list) return false;
  auto box = createBox(m_view.m_viewMode, kind);
  if (!box) return false;
  const CSpectrumViewHost& host = m_view.host();
  const int sx = host.scrollX(), sy = host.scrollY();
  const int spp = m_view.m_samplesPerPixel;
  const int samples = m_view.getNumSamples();
  const int rows = rowCount();
  const int totalW = m_view.samplesToPixels(samples);
  const int totalH = m_view.m_viewMode ? 88 * m_view.getToneKeyHeight() : m_view.getFrqCount();
  // The visible area ends at the window or at the end of the content, whichever comes first, so
  // the centre stays on the project. With totalW 500, no scrolling and a client width of 801, w is
  // 499 and cx is 249.
  const int w = std::min(totalW - sx - 1, host.clientWidth() - 1);
  const int h = std::min(totalH - sy - 1, host.clientHeight() - 1);
  const int cx = w / 2 + sx, cy = h / 2 + sy;
  // Rows per pixel. A key covers 10 of the 880 rows, so at a key height of 5 pixels r is 2 and the
  // box of 20 pixels spans 40 rows; the frequency view has one row per pixel.
  const double r = m_view.m_viewMode ? 10.0 / m_view.getToneKeyHeight() : 1.0;
  const int centre = cx * spp;
  const int centreRow = roundToInt(cy * r);
  const int half = roundToInt(10 * r);
  CSpecBoxHandle handle;
  // Clipped at the project's ends, which makes the box narrower instead of shifting it: with 100
  // samples per pixel and centre 1000, first would be -1300 and becomes 0, while end is 3300.
  handle.first = std::max(0, centre - 23 * spp);
  handle.end = std::min(samples, centre + 23 * spp);
  const int top = std::max(0, centreRow - half);
  const int bottom = std::min(rows, centreRow + half);
  // Rows count from the top on screen, the bounds from the lowest row.
  handle.high = rows - top;
  // With 880 rows, top 100 and bottom 140 turn into high 780 and low 740.
  handle.low = rows - bottom;
  handle.box = std::move(box);
  // The index is -1 because the box has no place in the list yet; it is appended below.
  docUndoCache().pushStep(new CSpektrumUndoBox(doc, "Neue Box einfügen", CSpektrumUndoBox::added,
                                               m_view.m_viewMode, m_view.m_editProfile, kind, -1));
  list->push_back(std::move(handle));
  finish(true);
  return true;
}

// The list must not change while the dialog is open, since h points into it and is written through
// after OK.
bool CBoxCommands::editHoveredBox() {
  CSpecBoxHandle* h = hoveredBox();
  if (!h || !h->box) return false;
  const int family = m_view.m_viewMode, kind = m_view.m_boxKind;
  CSpecBoxHandle copy = *h;
  auto& hook = boxDialogHooks().editBox;
  if (!hook || !hook(family, kind, copy)) return false;
  CSpektrumDok* doc = m_view.document();
  docUndoCache().pushStep(new CSpektrumUndoBox(doc, "Boxeigenschaften", CSpektrumUndoBox::propertiesChanged, family,
                                               m_view.m_editProfile, kind, m_view.m_boxIndex));
  // Only the properties come back; the bounds stay the box's.
  h->box = std::move(copy.box);
  finish(true);
  return true;
}

bool CBoxCommands::duplicateHoveredBox() {
  CSpecBoxHandle* h = hoveredBox();
  if (!h) return false;
  CSpektrumDok* doc = m_view.document();
  const int kind = m_view.m_boxKind;
  docUndoCache().pushStep(new CSpektrumUndoBox(doc, "Box duplizieren", CSpektrumUndoBox::added, m_view.m_viewMode,
                                               m_view.m_editProfile, kind, -1));
  // Taken into a local first, because push_back may move the list's storage and leave h dangling.
  // The duplicate keeps the bounds and so lies exactly on the original.
  CSpecBoxHandle copy = *h;
  boxList(kind)->push_back(std::move(copy));
  finish(true);
  return true;
}

bool CBoxCommands::duplicateHoveredBoxToProfile() {
  CSpecBoxHandle* h = hoveredBox();
  CSpektrumDok* doc = m_view.document();
  if (!h || !doc) return false;
  int target = m_boxTarget.m_nTargetProfile;
  auto& hook = boxDialogHooks().duplicateBox;
  if (!hook || !hook(*doc, m_view.m_editProfile, target)) return false;
  // A profile out of range is refused here, before it is remembered as the next preset.
  auto* lists = familyLists(doc, m_view.m_viewMode, target);
  if (!lists) return false;
  m_boxTarget.m_nTargetProfile = target;
  const int kind = m_view.m_boxKind;
  CSpecBoxHandle copy = *h;
  // The step names the target profile, since that is where the list grows.
  docUndoCache().pushStep(new CSpektrumUndoBox(doc, "Box in anderes Profil duplizieren", CSpektrumUndoBox::added,
                                               m_view.m_viewMode, target, kind, -1));
  (*lists)[static_cast<size_t>(kind)].push_back(std::move(copy));
  // The current profile sounds as before.
  finish(false);
  return true;
}

bool CBoxCommands::duplicateRangeToProfile() {
  CSpektrumDok* doc = m_view.document();
  if (!doc || !m_view.ensureMarkedRange()) return false;
  int target = m_boxesTarget.m_nTargetProfile;
  auto& hook = boxDialogHooks().duplicateBoxes;
  if (!hook || !hook(*doc, m_view.m_viewMode, m_view.m_editProfile, target)) return false;
  auto* to = familyLists(doc, m_view.m_viewMode, target);
  auto* from = familyLists(doc, m_view.m_viewMode, m_view.m_editProfile);
  if (!to || !from) return false;
  m_boxesTarget.m_nTargetProfile = target;
  notifyDocViews(doc);
  // One step without a kind, because the loop below can add to the lists of all kinds.
  docUndoCache().pushStep(
      new CSpektrumUndoBoxes(doc, "Boxen in anderes Profil duplizieren", m_view.m_viewMode, target));
  int first = 0, last = 0;
  marked(first, last);
  for (size_t k = 0; k < CSpektrumDok::kBoxLists; ++k) {
    // A copy first: the target may be the source list itself.
    const std::vector<CSpecBoxHandle> source = (*from)[k];
    // Copied boxes keep their bounds and so appear at the same time and rows in the target
    // profile.
    for (const CSpecBoxHandle& h : source)
      if (insideRange(h, first, last)) (*to)[k].push_back(h);
  }
  finish(false);
  return true;
}

bool CBoxCommands::deleteHoveredBox() {
  CSpecBoxHandle* h = hoveredBox();
  if (!h) return false;
  CSpektrumDok* doc = m_view.document();
  const int kind = m_view.m_boxKind, index = m_view.m_boxIndex;
  docUndoCache().pushStep(new CSpektrumUndoBox(doc, "Box löschen", CSpektrumUndoBox::deleted, m_view.m_viewMode,
                                               m_view.m_editProfile, kind, index));
  auto* list = boxList(kind);
  list->erase(list->begin() + index);
  // The pointer is on no box until it moves again.
  m_view.m_boxHit = 0;
  m_view.m_boxIndex = -1;
  finish(true);
  return true;
}

bool CBoxCommands::deleteRange() {
  CSpektrumDok* doc = m_view.document();
  if (!doc || !m_view.ensureMarkedRange()) return false;
  const size_t p = static_cast<size_t>(m_view.m_editProfile);
  // A profile without a stored name leaves the name in the question empty.
  const std::string name = p < doc->m_profileNames.size() ? doc->m_profileNames[p] : std::string();
  const std::string text =
      std::string(m_view.m_viewMode
                      ? "Sollen wirklich alle Boxen im markierten Bereich aus der Tonansicht des Bearbeitungsprofils\n\n  "
                      : "Sollen wirklich alle Boxen im markierten Bereich aus der Frequenzansicht des "
                        "Bearbeitungsprofils\n\n  ") +
      name + "\n\ngelöscht werden?";
  // MB_DEFBUTTON2 makes No the default, so a hasty Enter deletes nothing.
  if (AfxMessageBox(text, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDNO) return false;
  notifyDocViews(doc);
  docUndoCache().pushStep(new CSpektrumUndoBoxes(doc, "Boxen löschen", m_view.m_viewMode, m_view.m_editProfile));
  int first = 0, last = 0;
  marked(first, last);
  for (int k = 0; k < CSpektrumDok::kBoxLists; ++k) {
    auto* list = boxList(k);
    std::erase_if(*list, [&](const CSpecBoxHandle& h) { return insideRange(h, first, last); });
  }
  // Erasing shifts the boxes behind, so the old index could now name another box.
  m_view.m_boxHit = 0;
  m_view.m_boxIndex = -1;
  finish(true);
  return true;
}

// The end is exclusive, hence the sample count itself and not the last sample. The rows stay as
// they are.
bool CBoxCommands::stretchHoveredBoxTime() {
  CSpecBoxHandle* h = hoveredBox();
  if (!h) return false;
  docUndoCache().pushStep(new CSpektrumUndoBox(m_view.document(), "Box gesamter Zeitbereich",
                                               CSpektrumUndoBox::boundsChanged, m_view.m_viewMode,
                                               m_view.m_editProfile, m_view.m_boxKind, m_view.m_boxIndex));
  h->first = 0;
  h->end = m_view.getNumSamples();
  finish(true);
  return true;
}

// Row 0 is the lowest and high lies one above the topmost row, hence the full row count. The time
// span stays as it is.
bool CBoxCommands::stretchHoveredBoxVertical() {
  CSpecBoxHandle* h = hoveredBox();
  if (!h) return false;
  docUndoCache().pushStep(new CSpektrumUndoBox(m_view.document(), "Box gesamter vertikaler Bereich",
                                               CSpektrumUndoBox::boundsChanged, m_view.m_viewMode,
                                               m_view.m_editProfile, m_view.m_boxKind, m_view.m_boxIndex));
  h->low = 0;
  h->high = rowCount();
  finish(true);
  return true;
}
