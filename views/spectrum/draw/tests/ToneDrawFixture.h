#pragma once
// A small synthetic project in the tone view, drawn into an image of the
// client size as the view's buffer is.
#include "analysis/ui/MusicFont.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "recognition/ToneCarpet.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/draw/SpectrumBuffer.h"
#include "views/spectrum/draw/ToneView.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <QImage>

#include <string>
#include <vector>

class ToneHost : public CSpectrumViewHost {
 public:
  int cw = 60, ch = 100;
  int x = 0, y = 0;
  int clientWidth() const override { return cw; }
  int clientHeight() const override { return ch; }
  int scrollX() const override { return x; }
  int scrollY() const override { return y; }
};

// 200 samples in stereo; voices 0..2 named, voice 1 blue, voice 2 green;
// nothing drawn over the content unless a test asks.
struct ToneProject {
  CSpektrumDok doc;
  ToneHost host;
  CSpectrumViewModel model;
  QImage image;
  std::array<CToneImageCache, 2> caches;
  bool waiting = false;

  explicit ToneProject(int samples = 200) {
    registerMusicFont();
    for (auto& spec : doc.m_pSpectrum) {
      spec->setFFTFrqs(8000, 8);
      spec->init(samples, 5);
      spec->setSampleRate(100.0);
    }
    doc.m_nNumChan = 2;
    doc.toneTable()->setNumSamples(samples);
    doc.toneTable()->setNumChan(2);
    doc.m_pToneCarpet->setNumChan(2);
    doc.m_pToneCarpet->setNumSamples(samples);
    doc.m_voices.assign(14, {});
    const COLORREF colours[3] = {0x000000, 0xFF0000, 0x00FF00};
    for (int v = 0; v < 3; ++v) {
      doc.m_voices[static_cast<size_t>(v)].name = "Stimme " + std::to_string(v);
      doc.m_voices[static_cast<size_t>(v)].displayMode = 2;
      doc.m_voices[static_cast<size_t>(v)].colour = static_cast<int32_t>(colours[v]);
    }
    model.setDocument(&doc);
    model.setHost(&host);
    model.resetState();
    model.m_viewMode = 1;
    model.m_toneViewBg[0] = 0;
    model.m_toneViewBg[1] = 0;
    model.m_timeGrid = {false, false, false, false};
    model.m_barLineView = {0, 0, 0, 20};
    model.m_rangeMarkOn = false;
    model.m_showBoxProps = false;
    model.m_playCursor = -1000;
    model.buildVoiceColorRamps();
    model.initToneRecog();
  }

  int keyHeight() const { return model.getToneKeyHeight(); }
  int totalHeight() const { return 88 * keyHeight(); }
  // The buffer row of tone-scale step i, and of MIDI pitch p's key top.
  int rowOfStep(int i) const { return totalHeight() - model.pitch10ToPixels(i) - 1 - host.y; }
  int keyTop(int pitch) const { return (108 - pitch) * keyHeight() - host.y; }

  // The tone view's content alone (withBuffer: every layer of the view).
  QImage& draw(int sx, int sy, CToneProfileSource* profiles = nullptr, bool withBuffer = false,
               bool useCaches = false, QColor fill = Qt::white) {
    host.x = sx;
    host.y = sy;
    model.calcStaffLayout();
    image = QImage(host.cw, host.ch, QImage::Format_RGB32);
    image.fill(fill);
    CDC dc(&image);
    CSpectrumDrawContext c(dc, image, model, doc);
    setDrawGeometry(c, sx, sy, host.cw, host.ch);
    c.toneCache = profiles;
    c.toneImageCaches = useCaches ? &caches : nullptr;
    if (withBuffer) drawSpectrumBuffer(c);
    else drawToneView(c);
    waiting = c.waiting;
    return image;
  }

  // A carpet cell at sample s, tone-scale step i, level in both channels.
  void addCarpetCell(int s, int step, double level) {
    CToneCarpetCell cell;
    cell.pitchIndex = static_cast<int16_t>(step);
    cell.level[0] = cell.level[1] = encodeLevel(level);
    auto& cells = doc.m_pToneCarpet->getSample(s).getCells();
    cells.push_back(cell);
    std::sort(cells.begin(), cells.end(),
              [](const CToneCarpetCell& a, const CToneCarpetCell& b) { return a.pitchIndex < b.pitchIndex; });
  }

  // A tone of voice over samples [s0, s0 + length) at MIDI pitch, with a
  // wave line in the edit profile at wavePitch when that is above 0.
  int addTone(int s0, int length, int pitch, int voice, double wavePitch = 0.0) {
    CToneNote* note = doc.toneTable()->addNote();
    note->midiPitch = static_cast<uint8_t>(pitch);
    note->voice = static_cast<uint8_t>(voice);
    note->velocity = 100;
    const int k = model.m_editProfile;
    note->hasWave[k] = wavePitch > 0.0;
    std::vector<CTableTone> cells(static_cast<size_t>(length));
    for (CTableTone& c : cells) {
      c.note = note;
      if (wavePitch > 0.0) {
        c.levelCodes[k][0] = c.levelCodes[k][1] = encodeLevel(0.5);
        c.pitchCodes[k] = encodeRange16(3, wavePitch);
      }
    }
    int first = -1;
    doc.toneTable()->insertTone(cells, s0, &first);
    return first;
  }
};

inline QRgb rgbAt(const QImage& im, int x, int y) { return im.pixel(x, y) | 0xFF000000u; }
