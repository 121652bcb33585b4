// The spectrum view's wave pools: from the edited spectrum and from the
// sound of the recognised tones, of the whole project or the marked range.
// The pool opens as a new wave-pool document.
#include "app/Rahmen.h"
#include "dialogs/spectrum/SettingsDlgs.h"
#include "documents/SpektrumDok.h"
#include "views/spectrum/SpektrumAnsicht.h"
#include "views/spectrum/model/PoolFromSpectrum.h"

namespace {

constexpr int kPoolSpec = 40158, kPoolSpecRange = 40159, kPoolTones = 40160, kPoolTonesRange = 40161;

std::vector<std::string> profileNames(const CSpektrumDok* doc) {
  return doc ? doc->m_profileNames : std::vector<std::string>{};
}

}  // namespace

bool CSpektrumAnsicht::hasPoolCommand(int id) { return id >= kPoolSpec && id <= kPoolTonesRange; }

bool CSpektrumAnsicht::onPoolCommand(int id) {
  CSpektrumDok* doc = GetDocument();
  if (!hasPoolCommand(id) || !doc) return false;
  const bool range = id == kPoolSpecRange || id == kPoolTonesRange;
  if (id == kPoolSpec || id == kPoolSpecRange) {
    createPoolSpec(m_model, range, [this, doc, range](CPoolSpecChoice& c) {
      CWavePoolCreateDlg d(this);
      d.m_bRange = range;
      d.m_vProfileNames = profileNames(doc);
      d.m_bStereoFilterAvailable = c.stereoFilterAvailable;
      d.m_nProfile = c.profile;
      d.m_bFreqBoxes = c.freqBoxes;
      d.m_bToneBoxes = c.toneBoxes;
      d.m_bTargetWaveLines = c.targetWaves;
      d.m_bApplyStereoFilter = c.stereoFilter;
      if (d.exec() != QDialog::Accepted) return false;
      c.profile = d.m_nProfile;
      c.freqBoxes = d.m_bFreqBoxes;
      c.toneBoxes = d.m_bToneBoxes;
      c.targetWaves = d.m_bTargetWaveLines;
      c.stereoFilter = d.m_bApplyStereoFilter;
      return true;
    });
  } else {
    CRahmen* frame = mainFrame();
    createPoolTones(m_model, range, frame ? &frame->instrumentDb() : nullptr,
                    [this, doc, range](CPoolToneChoice& c) {
                      CWavePoolCreateToneDlg d(this);
                      d.m_bRange = range;
                      d.m_vProfileNames = profileNames(doc);
                      d.m_nProfile = c.profile;
                      d.m_bMarkedOnly = c.markedOnly;
                      if (d.exec() != QDialog::Accepted) return false;
                      c.profile = d.m_nProfile;
                      c.markedOnly = d.m_bMarkedOnly;
                      return true;
                    });
  }
  invalidateView();
  return true;
}

bool CSpektrumAnsicht::onUpdatePoolCommand(int id, CCmdUI& ui) {
  if (!hasPoolCommand(id)) return false;
  // The range commands need a marked range; the others have no update
  // handler and stay enabled.
  if (id == kPoolSpecRange || id == kPoolTonesRange) ui.enabled = m_model.hasMarkedRange();
  return true;
}
