/*
 * Paints the frequency view from back to front: the spectrum, the changed samples, the marked
 * range, the box fills, the overtone tracks and last the box labels. The spectrum and the tracks
 * write into the pixels of c.image, while the other layers paint through c.dc. A sample's column
 * is its index divided by the samples per pixel, less the scroll offset c.sx; rows count down from
 * the highest frequency. Two of the stereo modes need profiles from the stereo cache, and until
 * these exist the picture is drawn dimmed.
 */
#include "views/spectrum/draw/FrequencyView.h"

#include "audio/PitchMath.h"
#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "framework/ui/PixelImage.h"
#include "recognition/ToneTable.h"
#include "views/spectrum/draw/BoxDrawing.h"
#include "views/spectrum/draw/SpectrumCodeTables.h"
#include "views/spectrum/model/SpectrumViewModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

using Table = std::array<uint8_t, 256>;

// Ramp and intensity table of one point.
struct PointStyle {
  int ramp;
  bool dim;
};

void drawSpectrumPixels(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  CSpektrumDok& doc = c.doc;
  const CWaveSpectrum& spec0 = *doc.m_pSpectrum[0];
  const int frqCount = spec0.getFrqCount();
  const int spp = v.m_samplesPerPixel;
  // A point's amplitude is one byte, so both brightness curves are worked out once for the 256
  // codes and looked up per pixel.
  Table full{}, dim{};
  for (int code = 0; code < 256; ++code) {
    const double a = std::fabs(decodeLevel(static_cast<uint8_t>(code)));
    // At visibility 1 a level of 0.5 gives 127.75, cut to 127, and a level of 1 gives 255. Higher
    // visibility saturates at 255 instead of wrapping round in the byte.
    full[static_cast<size_t>(code)] =
        static_cast<uint8_t>(std::min(255.0, std::trunc(a * v.m_visibility[0] * 255.5)));
    dim[static_cast<size_t>(code)] = static_cast<uint8_t>(
        std::min(255.0, std::trunc(a * v.m_visibility[0] * 255.5 * v.m_stereoInactiveIntensity)));
  }
  // Stereo drawing needs two channels in the document, a second spectrum and a view that shows
  // both. Otherwise mode is -1 and the first spectrum is drawn through ramp 0.
  const bool stereo = doc.m_nNumChan == 2 && doc.m_pSpectrum[1] && v.getNumChannels() == 2;
  const int mode = stereo ? std::clamp(v.m_channelDisplay, 0, 5) : -1;
  // Modes 4 and 5 are complements: one highlights the points the profile selects, the other the
  // rest.
  const bool filter = mode == 4 || mode == 5;

  // The stereo profiles of every visible column, else a calculation and the
  // dimmed picture.
  bool profiles = false;
  if (filter && c.stereoCache && c.w >= 0) {
    bool missing = false;
    // One missing column is enough to ask for the whole visible range, so the search stops there.
    for (int x = 0; x <= c.w && !missing; ++x) missing = !c.stereoCache->hasProfile((c.sx + x) * spp);
    if (missing) {
      c.stereoCache->doCalc(c.sx * spp, (c.sx + c.w) * spp, spp);
      // No strip for a request that failed and is not run again.
      c.waiting = c.stereoCache->isCalculating();
    } else {
      // Every visible column has its profile, so this picture needs nothing from a calculation
      // still running.
      c.stereoCache->abortCalc();
      profiles = true;
    }
  }

  const auto& ramps = v.m_ampRamps;
  // Ramp 0 serves mono and mixed points, 1 the left channel, 2 the right and 3 the points passing
  // the stereo filter. With fewer ramps the image is left as it was.
  if (ramps.size() < 4) return;
  const uint8_t* mix = spectrumMixTable();
  const uint8_t* zeroHz = spectrumZeroHzTable();
  const bool dcRow = frqCount > 0 && spec0.getFrq(0) == 0.0;
  const int bytesPerLine = static_cast<int>(c.image.bytesPerLine());
  uchar* bits = c.image.bits();
  // c.h and c.w are inclusive, and the raw writes below have no clipping, so both limits are cut
  // to the image.
  const int lastRow = std::min(c.h, c.image.height() - 1);
  int lastCol = std::min(c.w, c.image.width() - 1);
  // The points of each column's first sample; a sample of another size than
  // the spectrum's leaves its column alone.
  std::vector<const CSpecPoint*> left(static_cast<size_t>(std::max(lastCol + 1, 0)), nullptr);
  std::vector<const CSpecPoint*> right(left.size(), nullptr);
  for (int x = 0; x <= lastCol; ++x) {
    const int s = (c.sx + x) * spp;
    // Columns past the end of the spectrum are not written.
    if (s >= spec0.getSampleCount()) {
      lastCol = x - 1;
      break;
    }
    const CSpecSample& a = spec0.getSample(s);
    if (a.getSize() != frqCount) continue;
    if (stereo) {
      const CSpecSample& b = doc.m_pSpectrum[1]->getSample(s);
      // Leaving before left is set makes the column null there, so the pixel loop needs to test
      // one pointer for both channels.
      if (b.getSize() != frqCount) continue;
      right[static_cast<size_t>(x)] = b.getPoints().data();
    }
    left[static_cast<size_t>(x)] = a.getPoints().data();
  }
  // The stereo filter's profile of each column, read once per column rather
  // than per pixel (each read of the cache takes its lock).
  std::vector<const std::vector<uint8_t>*> codes(left.size(), nullptr);
  if (mode >= 4 && profiles)
    for (int x = 0; x <= lastCol; ++x) {
      const std::vector<uint8_t>* p = c.stereoCache->getProfileCodes((c.sx + x) * spp);
      // A column without a long enough code list stays null and is asked point by point in the
      // pixel loop.
      if (p && static_cast<int>(p->size()) >= frqCount) codes[static_cast<size_t>(x)] = p;
    }
  // Blocks of columns, row by row: the writes stay within a few cache lines.
  constexpr int kBlock = 32;
  for (int x0 = 0; x0 <= lastCol; x0 += kBlock) {
    const int x1 = std::min(lastCol, x0 + kBlock - 1);
    for (int y = 0; y <= lastRow; ++y) {
      // The top row is the highest frequency. With 1000 points, a scroll offset of 200 and y 10
      // this is point 789; rows beyond either end are skipped.
      const int point = frqCount - 1 - c.sy - y;
      if (point < 0 || point >= frqCount) continue;
      auto* line = reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(y) * bytesPerLine);
      for (int x = x0; x <= x1; ++x) {
        const CSpecPoint* a = left[static_cast<size_t>(x)];
        if (!a) continue;
        uint8_t code = a[point].amplCode;
        int ramp = 0;
        bool useDim = false;
        if (mode >= 0) {
          uint8_t l = code, r = right[static_cast<size_t>(x)][point].amplCode;
          switch (mode) {
            case 0: {
              // In this mode the 0 Hz row passes through its own table before the channels are
              // compared.
              if (dcRow && point == 0) {
                l = zeroHz[l];
                r = zeroHz[r];
              }
              // The louder channel gives both code and colour. The comparison is strict, so equal
              // levels show as right.
              const bool leftLouder = std::fabs(decodeLevel(l)) > std::fabs(decodeLevel(r));
              code = leftLouder ? l : r;
              ramp = leftLouder ? 1 : 2;
              break;
            }
            // The table is indexed by the pair of codes, left in the high byte and right in the
            // low one.
            case 1: code = mix[l * 256 + r]; break;
            case 2: code = l; ramp = 1; break;
            case 3: code = r; ramp = 2; break;
            default: {
              code = mix[l * 256 + r];
              const std::vector<uint8_t>* column = codes[static_cast<size_t>(x)];
              // Both sources apply the same halfway threshold, 127 as a code or 0.5 as a value. A
              // code of 200 passes in mode 4 and is dimmed in mode 5. Without profiles nothing
              // passes, which gives the dimmed picture.
              const bool pass =
                  profiles && ((column ? (*column)[static_cast<size_t>(point)] >= 127
                                       : c.stereoCache->getProfileValue((c.sx + x) * spp, point) >= 0.5) ==
                               (mode == 4));
              if (pass)
                ramp = 3;
              else
                useDim = true;
            }
          }
        }
        const uint8_t level = useDim ? dim[code] : full[code];
        line[x] = 0xFF000000u | ramps[static_cast<size_t>(ramp)][level];
      }
    }
  }
}

// A column is tinted as soon as one of its samples is flagged in one of the shown channels. With 4
// samples per pixel and offset 10, column 2 looks at samples 48 to 51.
void drawChangedSamples(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  CSpektrumDok& doc = c.doc;
  if (!doc.m_bContentOutside || !v.m_showChangedSamples) return;
  int first = 0, last = 0;
  v.getChannelRange(first, last);
  const int spp = v.m_samplesPerPixel;
  c.dc.save();
  c.dc.setPen(QColor(255, 255, 0, 100));
  for (int x = 0; x <= c.w; ++x) {
    bool changed = false;
    for (int s = (c.sx + x) * spp; s < (c.sx + x + 1) * spp && s < c.numSamples && !changed; ++s)
      for (int ch = first; ch <= last && !changed; ++ch) {
        const auto& flags = doc.m_changedSamples[ch];
        // The flag list may be shorter than the spectrum; samples beyond its end count as
        // unchanged.
        changed = static_cast<size_t>(s) < flags.size() && flags[static_cast<size_t>(s)];
      }
    if (changed) c.dc.drawLine(x, 0, x, c.h);
  }
  c.dc.restore();
}

void drawMarkedRange(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  if (!v.m_rangeMarkOn) return;
  const int x0 = v.m_rangeStart / v.m_samplesPerPixel - c.sx;
  const int x1 = v.m_rangeEnd / v.m_samplesPerPixel - c.sx;
  if (x0 > c.w || x1 < 0) return;
  // A range within one pixel column has zero width and no fill, but the border lines below still
  // show it.
  c.dc.fillRect(QRect(x0, 0, x1 - x0, c.h + 1), QColor(0, 0, 255, 55));
  if (x0 >= 0) drawLine(&c.dc, x0, 0, x0, c.h + 1);
  if (x1 <= c.w) drawLine(&c.dc, x1, 0, x1, c.h + 1);
}

// The overtone tracks of the marked tones of every view of the document.
void drawMarkedToneTracks(CSpectrumDrawContext& c) {
  const CSpectrumViewModel& v = c.view;
  CSpektrumDok& doc = c.doc;
  if (!v.m_showMarkedTonesFreq || !doc.toneTable()) return;
  // Held to the end of the function, since the walk keeps references and pointers into the tone
  // table.
  std::lock_guard lock(doc.m_lock);
  const CToneTable& table = *doc.toneTable();
  const CWaveSpectrum& spec = *doc.m_pSpectrum[0];
  const int spp = v.m_samplesPerPixel;
  const int frqCount = spec.getFrqCount();
  const double topFrq = spec.getFrq(frqCount - 1);
  const int profile = std::clamp(v.m_editProfile, 0, CToneNote::numProfiles - 1);
  // A tone marked in several views is taken once, by start sample and cell. Drawn twice, its
  // translucent track would come out too strong.
  std::set<std::pair<int, int>> seen;
  std::vector<CToneRange> tones;
  std::vector<const CSpectrumViewModel*> views = c.documentViews;
  if (views.empty()) views.push_back(&v);
  for (const CSpectrumViewModel* view : views)
    for (const CToneRange& r : view->m_markedTones) {
      if (!seen.insert({r[0], r[1]}).second) continue;
      if (r[0] / spp - c.sx > c.w + 10 || r[2] / spp - c.sx < -10) continue;
      tones.push_back(r);
    }
  CPixelImage image(c.image.width(), c.image.height(), 1, reinterpret_cast<uint32_t*>(c.image.bits()));
  for (const CToneRange& r : tones) {
    // Marks are indices into the table, so they are checked before they are used.
    if (r[0] < 0 || r[0] >= table.getNumSamples()) continue;
    if (r[1] < 0 || r[1] >= table.getSample(r[0]).getNumTones()) continue;
    const CTableTone& firstCell = table.getCell(r[0], r[1]);
    const CToneNote* note = firstCell.note;
    if (!note || !note->hasWave[profile]) continue;
    const size_t voice = std::min<size_t>(note->voice, 14);
    const double factor = voice < doc.m_voices.size() ? doc.m_voices[voice].waveVolume : 1.0;
    uint32_t colour = 0;
    if (voice < v.m_voicePixelRamps.size() && v.m_voicePixelRamps[voice].size() > 2)
      colour = v.m_voicePixelRamps[voice][2][255];
    std::array<int, 16> prevX, prevY;
    // One previous point per overtone; INT_MIN means that there is none yet.
    prevX.fill(INT_MIN);
    double f0First = -1, f0Last = -1;
    int s = r[0], cell = r[1];
    int firstWave = -1, lastWave = -1;
    // The tone is followed from sample to sample: next is the cell's index in the following
    // sample, and a negative value ends the tone.
    while (s < table.getNumSamples() && cell >= 0 && cell < table.getSample(s).getNumTones()) {
      const CTableTone& t = table.getCell(s, cell);
      if (t.isPresent(profile)) {
        const double pitch = decodeRange16(3, t.pitchCodes[profile]);
        const double f0 = pitch > 0 ? pitchToFrq(doc.m_dStdPitch, pitch) : -1;
        if (f0 > 0) {
          if (firstWave < 0) firstWave = s, f0First = f0;
          lastWave = s, f0Last = f0;
          const int x = s / spp - c.sx;
          if (x >= 0 && x <= c.w) {
            COTStructure ot;
            t.otCodes[profile].decode(ot);
            const double a = t.getWaveAmpl(profile, -1) * factor;
            // The overtones stop at the top of the spectrum: with f0 at 440 and a top of 5000 Hz
            // the last one is the 11th, at 4840.
            for (int k = 1; k <= 16 && k * f0 <= topFrq; ++k) {
              const int y = frqCount - 1 - spec.getFrqIndex(k * f0) - c.sy;
              const size_t j = static_cast<size_t>(k - 1);
              // A gap of two or more columns breaks the track instead of being bridged by a line.
              if (prevX[j] != INT_MIN && x - prevX[j] < 2) {
                // Each sample draws its own step, so several steps fall on one column. Dividing by
                // the samples per pixel keeps the track from growing stronger as the view zooms
                // out.
                const double alpha = std::trunc(std::fabs(a * ot[k - 1]) * v.m_visibility[1] * 255.5 / 3 / spp);
                image.setAlpha(static_cast<int>(std::min(255.0, alpha)));
                image.drawThickStep(prevX[j], prevY[j], x, y, 1, colour);
              }
              prevX[j] = x;
              prevY[j] = y;
            }
          }
        }
      }
      if (t.next < 0) break;
      cell = t.next;
      ++s;
    }
    // The tracks left a low alpha behind; the markers are drawn at full strength.
    image.setAlpha(255);
    // Start and end markers: dashes through each overtone's row.
    static const std::vector<int> pattern{1, 1, 0, 1};
    for (auto [sample, f0] : {std::pair{firstWave, f0First}, std::pair{lastWave, f0Last}}) {
      // Still -1 when no sample had a usable pitch, so such a tone gets no markers.
      if (sample < 0) continue;
      const int x = sample / spp - c.sx;
      if (x < -10 || x > c.w + 10) continue;
      for (int k = 1; k <= 16 && k * f0 <= topFrq; ++k) {
        const int row = frqCount - 1 - spec.getFrqIndex(k * f0) - c.sy;
        image.drawDashedVLine(x, row - 10, row + 10, row, pattern, colour);
      }
    }
  }
}

}  // namespace

void drawFrequencyView(CSpectrumDrawContext& c) {
  // The layers below dereference the first spectrum without testing it again.
  if (!c.doc.m_pSpectrum[0]) return;
  drawSpectrumPixels(c);
  drawChangedSamples(c);
  drawMarkedRange(c);
  drawBoxes(c, true, false);
  drawMarkedToneTracks(c);
  if (c.view.m_showBoxProps) drawBoxes(c, false, true);
}
