// The holistic dialog's hold on the panes around its preview: the active
// voice in sight, the keyboard row and the instrument chooser.
#include "dialogs/recognition/ToneCognDlg.h"

#include "audio/ui/MidiSelectInstrDlg.h"

#include <QPointer>
#include <QTimer>

void CToneCognDlg::defaultDelay(int ms, std::function<void()> then) { QTimer::singleShot(ms, std::move(then)); }

bool CToneCognDlg::chooseInstrument(int& program, int channel, std::function<void(int)> browse) {
  auto relay = [](void* context, int p) { (*static_cast<std::function<void(int)>*>(context))(p); };
  return selectMidiInstrument(m_host.instrumentDevice(), channel, program, nullptr, QString(), CLR_NONE, 0, relay,
                              &browse) != 0;
}

void CToneCognDlg::showActiveVoice(bool scroll, bool highlight) {
  const int v = activeVoice();
  if (scroll && v >= 0 && m_param.isActive(v)) m_host.scrollToPreviewVoice();
  if (!highlight) return;
  updateJointVoices((m_keys & Qt::AltModifier) != 0, (m_keys & (Qt::ShiftModifier | Qt::ControlModifier)) != 0);
  if (v >= 0) m_host.scrollNotesToVoice(m_param.vnScoreVoice[static_cast<size_t>(v)]);
}

void CToneCognDlg::showKeyboardRow() {
  if (m_host.previewLayoutOn()) m_host.showKeyboardRow(m_conf.m_bShowKeyboard != 0);
}

// The row comes and goes without holding up the dialog; clef changes in
// quick succession keep it until 1.5 s after the last one.
void CToneCognDlg::flashKeyboardRow() {
  if (m_conf.m_bShowKeyboard || !m_host.previewLayoutOn()) return;
  m_host.showKeyboardRow(true);
  m_host.repaintNotes();
  ++m_nKeyboardFlashes;
  m_delay(1500, [self = QPointer<CToneCognDlg>(this)] {
    if (!self || --self->m_nKeyboardFlashes > 0 || self->m_closed || self->m_conf.m_bShowKeyboard) return;
    self->m_host.showKeyboardRow(false);
  });
}
