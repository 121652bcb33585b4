// The wave view's editing commands, clipboard and exports: the view asks
// for the parameters in the wave dialogs and hands them to the editing
// operations on the document (documents/WaveEdit).
#include "app/Rahmen.h"
#include "dialogs/wave/WaveDialogs.h"
#include "documents/DocServices.h"
#include "documents/WaveEdit.h"
#include "platform/FileDialogService.h"
#include "views/wave/WaveAnsicht.h"
#include "views/wave/WaveRahmen.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <array>

namespace {
// isEditCommand() searches this list. The same 18 ids are registered in assembleWaveEditMenus()
// and handled in onEditCommand(), so a new command has to be added in all three places, and the
// array size raised with it.
constexpr std::array<int, 18> editCommands{57643, 40006, 40007, 40008, 40013, 40014, 40047, 40049, 40050,
                                           40051, 40052, 40053, 40066, 40003, 40154, 40155, 40156, 40157};

// The main frame's records; a view without the main frame (tests of the
// window alone) keeps its own.
CWaveViewSettings& waveSettings() {
  // Handed out by reference: what a dialog stores after OK lands directly in the main frame's
  // configuration and is the preset when that dialog opens next.
  static CWaveViewSettings own;
  CRahmen* f = mainFrame();
  return f ? f->config().waveView : own;
}

CWaveClipboard& waveClipboard() {
  static CWaveClipboard own;
  CRahmen* f = mainFrame();
  return f ? f->clipboards.wave : own;
}

// The folder and name of the last export of this program run.
std::string& lastExportPath() {
  static std::string path;
  return path;
}

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
// provides it on early returns too, and copying is forbidden because a copy would restore a second
// time. Create it after the dialog has closed, otherwise the hourglass would cover the dialog as
// well.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
}  // namespace

void assembleWaveEditMenus(CSpectrumCommands& c) {
  const QString file = QStringLiteral("&Datei");
  const QString transform = QStringLiteral("&Transformation");
  const QString edit = QStringLiteral("&Bearbeiten");
  const QString pool = QStringLiteral("&Wave-Pool");
  c.add(40003, file, QStringLiteral("Wave-E&xport...\tStrg+Alt+W"));
  c.add(40154, transform, QStringLiteral("Erzeuge &Spektrum aus Wave-Pool...\tStrg+F9"));
  c.add(40155, transform, QStringLiteral("Bereich: Erzeuge S&pektrum aus Wave-Pool...\tStrg+Umschalt+F9"));
  // Removed from the window's menu at start-up: commands without a place.
  c.add(40156, QString(), QStringLiteral("Erzeuge &Ton-Spektrum aus Wave-Pool..."));
  c.add(40157, QString(), QStringLiteral("Bereich: Erzeuge T&on-Spektrum aus Wave-Pool..."));
  c.add(57643, edit, QStringLiteral("&Rückgängig\tStrg+Z"));
  c.add(40006, edit, QStringLiteral("Bereich &ausschneiden\tStrg+X"));
  c.add(40007, edit, QStringLiteral("Bereich &kopieren\tStrg+C"));
  c.add(40008, edit, QStringLiteral("Bei Bereich &einfügen...\tStrg+V"));
  c.add(40013, edit, QStringLiteral("Auf Bereich be&schneiden\tStrg+B"));
  c.add(40014, edit, QStringLiteral("Markierter &Bereich...\tStrg+Umschalt+B"));
  c.add(40047, pool, QStringLiteral("Bereich: &Lautstärke...\tStrg+L"));
  c.add(40049, pool, QStringLiteral("Bereich: Stereo&kanäle abmischen...\tStrg+M"));
  c.add(40050, pool, QStringLiteral("Bereich: Signal &Reset\tStrg+R"));
  c.add(40051, pool, QStringLiteral("Bereich: &DC-Anteil hinzufügen...\tStrg+D"));
  c.add(40052, pool, QStringLiteral("Bereich: &Signal hinzufügen...\tStrg+E"));
  c.add(40053, pool, QStringLiteral("Bereich: R&auschen hinzufügen...\tStrg+Umschalt+R"));
  c.add(40066, pool, QStringLiteral("&Eigenschaften...\tStrg+Umschalt+E"));
}

bool CWaveAnsicht::isEditCommand(int id) {
  return std::find(editCommands.begin(), editCommands.end(), id) != editCommands.end();
}

// True means the id belongs to this handler, even if the user cancelled or a condition was not met
// and nothing happened. False comes back for a view without a document and for unknown ids.
bool CWaveAnsicht::onEditCommand(int id) {
  CWaveDok* doc = GetDocument();
  if (!doc) return false;
  CWaveEditRange range;
  getChannelRange(range.firstChan, range.lastChan);
  // The operations work on this copy of the selection, not on the model. It has to be read again
  // after a step that may change the model's selection, such as ensureSelection().
  const auto readRange = [&] {
    range.active = m_model.m_selActive != 0;
    range.start = m_model.m_selStart;
    range.end = m_model.m_selEnd;
  };
  // Takes over the range as the operation left it. The length may have changed, so the selection
  // is clamped to the new sample count. The limit is at least 1, so a pool that has become empty
  // passes 1 instead of 0.
  const auto writeRange = [&] {
    m_model.m_selActive = range.active ? 1 : 0;
    m_model.m_selStart = range.start;
    m_model.m_selEnd = range.end;
    m_model.clampToPool(std::max(sampleCount(), 1));
    viewport()->update();
  };
  readRange();
  // Pools without samples: the view keeps still, so do the commands that
  // would read or change samples.
  const bool samples = waveHasSamples(*doc);
  CWaveViewSettings& settings = waveSettings();

  switch (id) {
    case 57643: {
      WaitCursor wait;
      waveUndo(*doc);
      return true;
    }
    case 40007:
      waveCopy(*doc, range, waveClipboard());
      return true;
    case 40006: {
      // Cutting needs a real selection, unlike pasting. The model takes the range back just when
      // waveCut() reports success; otherwise the old selection stays.
      if (!hasSelection()) return true;
      WaitCursor wait;
      if (waveCut(*doc, range, waveClipboard())) writeRange();
      return true;
    }
    case 40008: {
      const CWaveClipboard& clip = waveClipboard();
      // The checks come before the dialog, so the user is not asked for parameters of a paste that
      // cannot take place. An active range suffices here; whether it also has an extent is passed
      // to the dialog.
      if (!samples || !clip.m_hasContent || !range.active || !wavePasteCheck(*doc, range, clip)) return true;
      CWavePasteDlg dlg(range.hasSelection(), this);
      dlg.m_conf = settings.m_paste;
      if (dlg.DoModal() != IDOK) return true;
      // Stored before pasting, so the choice is kept even if wavePaste() returns false.
      settings.m_paste = dlg.m_conf;
      WaitCursor wait;
      if (wavePaste(*doc, range, clip, settings.m_paste)) writeRange();
      return true;
    }
    case 40013: {
      if (!hasSelection()) return true;
      WaitCursor wait;
      if (waveCrop(*doc, range)) writeRange();
      return true;
    }
    case 40014: {
      if (!samples) return true;
      CMarkedRangeDlg dlg(this);
      // The dialog works in seconds, the model in samples: the range is converted on the way in
      // and, after OK, on the way back. writeRange() then clamps what was typed to the pool.
      waveRangeToSeconds(*doc, range, dlg.m_start, dlg.m_end);
      if (dlg.DoModal() != IDOK) return true;
      waveRangeFromSeconds(*doc, dlg.m_start, dlg.m_end, range);
      writeRange();
      // A range that is playing is started again, after writeRange(), so that playback begins from
      // the new bounds.
      if (isPlaying() && m_model.m_rangePlaying) play(true, 0);
      return true;
    }
    case 40050: {
      if (!samples || !ensureSelection()) return true;
      // The range read at the top dates from before ensureSelection(); without a second reading
      // the reset would work on the old bounds.
      readRange();
      WaitCursor wait;
      waveSignalReset(*doc, range);
      return true;
    }
    case 40047:
    case 40049:
    case 40051:
    case 40052:
    case 40053: {
      // Mixing the channels needs exactly two of them. That is tested before ensureSelection(), so
      // a refused command leaves the selection alone.
      if (!samples || (id == 40049 && doc->m_nNumChan != 2) || !ensureSelection()) return true;
      readRange();
      // The sequence shared by the five commands: preset the dialog from the settings, ask, store,
      // apply. Cancelling leaves both settings and samples untouched. The parameters are generic
      // because each dialog has its own settings type.
      const auto run = [&](auto& dlg, auto& member, auto apply) {
        dlg.m_conf = member;
        if (dlg.DoModal() != IDOK) return;
        member = dlg.m_conf;
        WaitCursor wait;
        apply(member);
      };
      if (id == 40047) {
        CWaveVolumeDlg dlg(this);
        run(dlg, settings.m_volume, [&](const CWaveVolumeDlgConf& c) { waveVolume(*doc, range, c); });
      } else if (id == 40049) {
        CWaveChannelMixDlg dlg(this);
        run(dlg, settings.m_channelMix, [&](const CWaveChannelMixDlgConf& c) { waveChannelMix(*doc, range, c); });
      } else if (id == 40051) {
        CWaveDCOffsetDlg dlg(this);
        run(dlg, settings.m_dcOffset, [&](const CWaveDCOffsetDlgConf& c) { waveAddDCOffset(*doc, range, c); });
      } else if (id == 40052) {
        CWaveAddSignalDlg dlg(doc->m_dStdPitch, this);
        run(dlg, settings.m_addSignal, [&](const CWaveAddSignalDlgConf& c) { waveAddSignal(*doc, range, c); });
      } else {
        CWaveNoiseDlg dlg(this);
        run(dlg, settings.m_noise, [&](const CWaveNoiseDlgConf& c) { waveAddNoise(*doc, range, c); });
      }
      return true;
    }
    case 40066: {
      if (!samples) return true;
      CWavePoolPropDlg dlg(this);
      dlg.m_props = waveGetProperties(*doc);
      if (dlg.DoModal() != IDOK) return true;
      int mode = 0;
      // channelFormat counts from 0, the channels from 1. A stereo pool with format 0 chosen gives
      // newChannels = 1, which differs from 2, so the second dialog asks how to get to mono. With
      // an unchanged count mode stays 0 and no question follows.
      const int newChannels = dlg.m_props.channelFormat + 1;
      if (newChannels != doc->m_nNumChan) {
        const bool toMono = newChannels == 1;
        CWavePoolChannelFormatDlg format(toMono, this);
        CWaveChannelFormatDlgConf& member = toMono ? settings.m_stereoToMono : settings.m_monoToStereo;
        format.m_conf = member;
        // Cancelling here drops the whole change, including the properties already confirmed in
        // the first dialog.
        if (format.DoModal() != IDOK) return true;
        member = format.m_conf;
        mode = member.m_nMode;
      }
      WaitCursor wait;
      waveSetProperties(*doc, dlg.m_props, mode);
      return true;
    }
    case 40003: {
      if (!samples) return true;
      CWaveExportDlg dlg(this);
      dlg.m_conf = settings.m_export;
      if (dlg.DoModal() != IDOK) return true;
      // The format settings are kept from this point, even if the file dialog that follows is
      // cancelled.
      settings.m_export = dlg.m_conf;
      FileDialogRequest req;
      req.title = "Wave-Export";
      req.fileName = lastExportPath();
      req.defaultExt = "wav";
      req.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
      req.filter = "WAV-PCM-Dateien (*.wav)|*.wav||";
      const auto chosen = fileDialogService().promptFileName(req);
      if (!chosen) return true;
      // Remembered before the export runs, so the next export proposes this path whatever the
      // outcome.
      lastExportPath() = chosen->path;
      WaitCursor wait;
      waveExport(*doc, chosen->path, settings.m_export);
      return true;
    }
    case 40154:
    case 40155:
      // 40154 needs just samples, 40155 a selection as well; the last argument tells
      // waveMakeSpectrum() which of the two was called.
      if (samples && (id == 40154 || hasSelection())) waveMakeSpectrum(*doc, range, id == 40155);
      return true;
    case 40156:
    case 40157: return true;
    default: return false;
  }
}

bool CWaveAnsicht::onUpdateEditCommand(int id, CCmdUI& ui) {
  const CWaveDok* doc = GetDocument();
  switch (id) {
    case 57643: {
      ui.enabled = doc && docUndoCache().canUndo(doc);
      if (doc) {
        ui.text = QString::fromStdString(waveUndoMenuText(*doc));
        // The tool tip is kept in the main frame, so it is refreshed along with the menu text,
        // here from the document of the view being updated.
        if (CRahmen* f = mainFrame()) f->undoToolTip = waveUndoToolTip(*doc);
      }
      return true;
    }
    case 40006:
    case 40007:
    case 40013:
    case 40155:
    case 40157: ui.enabled = hasSelection(); return true;
    // Matches the paste handler: an active range is enough, hasSelection() is not asked for.
    case 40008: ui.enabled = waveClipboard().m_hasContent && m_model.m_selActive && sampleCount() > 0; return true;
    case 40049: ui.enabled = doc && doc->m_nNumChan == 2; return true;
    default: ui.enabled = true; return true;
  }
}
