/*
 * Archives the tone-cognition dialog's view settings and names its note-view modes. Fields that an
 * older version lacks keep the defaults of the temporary record.
 */
#include "dialogs/records/ToneCognDlgConf.h"

#include "framework/Error.h"
#include "platform/Archive.h"
#include "records/RecordFields.h"

using namespace record_fields;

void CToneCognDlgConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{5} << m_bExtended << m_bKeepMelodies << m_bShowKeyboard << m_nNoteViewMode
       << m_bShowInactiveOld;
    return;
  }
  CToneCognDlgConf t;
  int32_t version;
  ar >> version;
  // The newest field comes first in the archive, so the reads follow the order of the writes, not
  // of the versions. A version 1 archive supplies only m_bShowKeyboard.
  if (version >= 5) ar >> t.m_bExtended;
  if (version >= 2) ar >> t.m_bKeepMelodies;
  ar >> t.m_bShowKeyboard;
  if (version >= 3) ar >> t.m_nNoteViewMode;
  if (version >= 4) ar >> t.m_bShowInactiveOld;
  t.m_bExtended = flag(t.m_bExtended);
  t.m_bKeepMelodies = flag(t.m_bKeepMelodies);
  t.m_bShowKeyboard = flag(t.m_bShowKeyboard);
  // The range must match the cases of getNoteViewModeString, which ends in fatalError for other
  // modes.
  t.m_nNoteViewMode = choice(t.m_nNoteViewMode, 0, 4, 0);
  t.m_bShowInactiveOld = flag(t.m_bShowInactiveOld);
  *this = t;
}

std::string CToneCognDlgConf::getNoteViewModeString(int mode) {
  switch (mode) {
    case 0: return "vollständig";
    case 1: return "mittel";
    case 2: return "klein";
    case 3: return "aus (nur Akkorde)";
    case 4: return "wie vor Dialog";
    default: fatalError("CToneCognDlgConf::getNoteViewModeString - Invalid mode value");
  }
}
