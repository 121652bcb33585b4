/*
 * Lets the hooked dialog edit copies of the document's notation, chord and staff records and, on
 * OK, writes them back behind one undo step. The fixed bar lines are then adapted to the new
 * numerator, and the user is told how many were lost. The step copies those lines when it is
 * constructed, so it has to be pushed before the records change.
 */
#include "views/spectrum/model/NoteDisplayCommand.h"

#include "documents/DocServices.h"
#include "documents/SpektrumDok.h"
#include "documents/SpektrumUndo.h"
#include "documents/WaveDok.h"
#include "framework/UndoCache.h"
#include "platform/MessageService.h"
#include "views/spectrum/model/BarLineCommands.h"
#include "views/spectrum/model/SpectrumViewModel.h"

namespace {

// The notation step also keeps the fixed bar lines: a changed bar counter
// renumbers or deletes beat lines, and undoing it must bring them back.
class CUndoNoteDisplay : public CSpektrumUndoNotation {
 public:
  CUndoNoteDisplay(CSpektrumDok* doc, const std::string& title)
      : CSpektrumUndoNotation(doc, title), m_barLines(doc->m_fixedBarLines) {}

 protected:
  void applyState(CSpektrumDok& doc) noexcept override {
    CSpektrumUndoNotation::applyState(doc);
    // The swap leaves the replaced lines in the step, so applying it again brings them back; it
    // allocates nothing, which suits noexcept.
    doc.m_fixedBarLines.swap(m_barLines);
  }

 private:
  std::vector<CFixedBarLine> m_barLines;
};

}  // namespace

CNoteDisplayHooks& noteDisplayHooks() {
  static CNoteDisplayHooks hooks;
  return hooks;
}

bool noteDisplayCommand(CSpectrumViewModel& view) {
  CSpektrumDok* doc = view.document();
  const auto& dialog = noteDisplayHooks().dialog;
  if (!doc || !dialog) return false;
  CNotationConfig notation = doc->m_notationConfig;
  CNoteViewConf chordView = doc->m_noteViewConf;
  CStaffViewConf staff = doc->m_staffViewConf;
  // Cancelling just drops the copies: no undo step exists yet and the document is untouched.
  if (!dialog(notation, chordView, staff)) return false;
  notifyDocViews(doc);
  docUndoCache().pushStep(new CUndoNoteDisplay(doc, "Notendarstellung konfigurieren"));
  // Read before the assignment below, because the adaptation needs both the old and the new
  // numerator.
  const int oldCount = doc->m_notationConfig.timeSignature.numerator;
  doc->m_notationConfig = notation;
  doc->m_noteViewConf = chordView;
  doc->m_staffViewConf = staff;
  const int deleted =
      adaptBarLinesToNumerator(doc->m_fixedBarLines, oldCount, doc->m_notationConfig.timeSignature.numerator);
  barLinesChanged(*doc);
  if (deleted > 0)
    AfxMessageBox("Der Taktzähler wurde umgesetzt. Dabei konnten " + std::to_string(deleted) +
                      " feste Schlagstriche nicht angepasst werden und mussten gelöscht werden.",
                  MB_OK | MB_ICONINFORMATION);
  return true;
}
