#include "views/spectrum/SpectrumDialogHooks.h"

#include "dialogs/spectrum/SpectrumViewDlgs.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <QApplication>

namespace {

QWidget* owner() { return QApplication::activeWindow(); }

}  // namespace

void installSpectrumDialogHooks() {
  CSpectrumViewHooks& hooks = spectrumViewHooks();
  hooks.confirmTuning = [](double stdPitch, double stdDev) {
    CTuningDetectDlg d(owner());
    d.m_dStdPitch = stdPitch;
    d.m_dStdDev = stdDev;
    return d.exec() == QDialog::Accepted;
  };
  hooks.chooseKey = [](const std::vector<CKeyInfo>& keys) {
    CKeyDetectDlg d(owner());
    d.m_vKeys = keys;
    return d.exec() == QDialog::Accepted ? d.m_nChoice : -1;
  };
  hooks.toneViewBackground = [](std::array<int, 4>& values, bool stereo) {
    CToneViewBackgroundDlg d(owner());
    d.m_nBackground = values[0];
    d.m_nCarpetDisplay = values[1];
    d.m_nSmoothHalfWidth = values[2];
    d.m_nHarmHalfWidth = values[3];
    d.m_bStereo = stereo;
    if (d.exec() != QDialog::Accepted) return false;
    values = {d.m_nBackground, d.m_nCarpetDisplay, d.m_nSmoothHalfWidth, d.m_nHarmHalfWidth};
    return true;
  };
  hooks.barLineView = [](CSpectrumViewModel& view) {
    const std::array<int, 4>& v = view.m_barLineView;
    const CBarLineDisplay current{v[0] != 0, v[1] != 0, v[2] != 0, v[3]};
    CBarLineViewDlg d(current, [&view](const CBarLineDisplay& shown) {
      view.m_barLineView = {shown.m_bBarLines ? 1 : 0, shown.m_bBarNumbers ? 1 : 0,
                            shown.m_bBeats ? 1 : 0, shown.m_nBeatIntensity};
      view.host().invalidate(false, true);
    }, owner());
    d.exec();
  };
}
