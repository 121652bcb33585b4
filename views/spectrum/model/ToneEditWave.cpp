// Wave-line operations on the current wave line of the marked tones, and
// a wave line defined from the curve drawn with the mouse.
#include "analysis/ToneCogn.h"
#include "audio/FFT.h"
#include "audio/FrqLine.h"
#include "audio/PitchMath.h"
#include "documents/SpektrumSettings.h"
#include "framework/Error.h"
#include "framework/FastMath.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"
#include "recognition/ToneRecog.h"
#include "views/spectrum/model/ToneEditSupport.h"

#include <algorithm>
#include <cmath>

using namespace toneedit;

namespace {

// Edits the pitch, level and overtone data of the wave line in the current edit profile.
// handleToneWaveOp fills a request with the stored settings and the possible areas, lets the
// dialog hook change it, stores the settings again and records an undo step. It then calls
// doToneWaveOp for the tones concerned, which reads curves from the table, transforms them and
// writes them back. defineWaveLine bypasses the dialog and writes the drawn curve into the one
// marked tone. Pitches are limited to -150..150 before they are encoded.
constexpr int kWavePitchCodeRange = 3;

// Fixed data of one operation. The title names the undo step, and channels tells whether the
// channel range from the dialog counts or the operation covers all channels.
struct WaveOpInfo {
  int op;
  int dialogId;
  const char* title;
  bool channels;
};

// Operations 24 and 29 share one dialog and title and differ in the settings record they use. A
// new entry also needs a case in exchangeRecords and in doToneWaveOp, since both end in a fatal
// error for an unknown op.
constexpr WaveOpInfo kWaveOps[] = {
    {23, 448, "Wave-Verlauf - Formantkorrektur", false},
    {24, 449, "Wave-Verlauf - Übernehmen aus Spektrum/Tonteppich", true},
    {25, 450, "Wave-Verlauf - Ampl skalieren", true},
    {26, 451, "Wave-Verlauf - Ampl glätten", true},
    {27, 452, "Wave-Verlauf - Ampl-Schwankung skalieren", true},
    {28, 453, "Wave-Verlauf - Ampl-Vibrato", true},
    {29, 449, "Wave-Verlauf - Übernehmen aus Spektrum/Tonteppich", true},
    {32, 454, "Wave-Verlauf - Tonhöhe verschieben", false},
    {33, 455, "Wave-Verlauf - Tonhöhe glätten", false},
    {34, 456, "Wave-Verlauf - Tonhöhen-Schwankung skalieren", false},
    {35, 457, "Wave-Verlauf - Tonhöhen-Vibrato", false},
    {36, 458, "Wave-Verlauf - Triller/Verzierung", false},
    {37, 459, "Wave-Verlauf - Ton stimmen", false},
};

const WaveOpInfo* infoOf(int op) {
  for (const WaveOpInfo& i : kWaveOps)
    if (i.op == op) return &i;
  return nullptr;
}

// The records between the settings and the request, in either direction.
void exchangeRecords(CSpektrumSettings& s, CToneWaveDlgRequest& r, int op, bool toRequest) {
  // One lambda serves both directions, so each operation names its pair of records only once and
  // loading cannot drift apart from saving.
  auto io = [toRequest](auto& stored, auto& copy) {
    if (toRequest) copy = stored;
    else stored = copy;
  };
  switch (op) {
    // Formant correction has no settings to exchange, but needs its case so as not to reach the
    // fatal error.
    case 23: break;
    // Some operations share a field of the request but keep separate stored records: 24 and 29 use
    // fromSpec, 26 and 33 smooth, 27 and 34 fluct.
    case 24: io(s.m_toneWavePitchFromSpec, r.fromSpec); break;
    case 29: io(s.m_toneWaveAmplFromSpec, r.fromSpec); break;
    case 25: io(s.m_toneWaveAmplScale, r.amplScale); break;
    case 26: io(s.m_toneWaveAmplSmooth, r.smooth); break;
    case 27: io(s.m_toneWaveAmplFluct, r.fluct); break;
    case 28: io(s.m_toneWaveAmplVibrato, r.amplVibrato); break;
    case 32: io(s.m_toneWavePitchShift, r.pitchShift); break;
    case 33: io(s.m_toneWavePitchSmooth, r.smooth); break;
    case 34: io(s.m_toneWavePitchFluct, r.fluct); break;
    case 35: io(s.m_toneWavePitchVibrato, r.pitchVibrato); break;
    case 36: io(s.m_toneWavePitchTrill, r.trill); break;
    case 37: io(s.m_toneWaveTune, r.tune); break;
    default:
      fatalError(toRequest ? "CSpektrumAnsicht::handleToneWaveOp - Invalid operation (1)"
                           : "CSpektrumAnsicht::handleToneWaveOp - Invalid operation (2)");
  }
}

// The value at position i of n between a start and an end value.
double ramp(bool interp, const double* values, int i, int n) {
  if (!interp) return values[0];
  // A single position has no slope, so it gets the mean of both values; this also avoids dividing
  // by n - 1 = 0.
  if (n <= 1) return 0.5 * (values[0] + values[1]);
  const double t = static_cast<double>(i) / (n - 1);
  // The first and last positions get the exact end values. From 1 to 2 over n = 5, position 1 has
  // t = 0.25 and yields 1.25.
  return values[0] * (1.0 - t) + values[1] * t;
}

std::vector<double> smoothingWindow(const CSpectrumViewModel& view, const CToneWaveSmoothDlgConf& conf) {
  // The half width is converted from seconds to samples. 0.05 s at a period of 0.01 s gives h = 5
  // and a window of 11 values; the length 2h + 1 is always odd, so the window has a middle value.
  const int h = std::max(0, roundToInt(conf.m_dHalfSize / samplePeriod(view)));
  CDoubleVector w;
  w.resize(2 * h + 1, conf.m_nWindow, 2.0);
  std::vector<double> out(static_cast<size_t>(2 * h + 1), 1.0);
  w.assignTo(out);
  return out;
}

// The filtered whole curve's values over the area.
std::vector<double> smoothSection(const std::vector<double>& whole, const std::vector<double>& window, int offset,
                                  int n) {
  // The filter runs over the whole line and the section is cut out afterwards, so values at the
  // section's edges are smoothed with their real neighbours outside it.
  const std::vector<double> f = filterVector(whole, window);
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    const int j = offset + i;
    // Positions outside the filtered curve yield 0, so the result always has n values.
    out.push_back(j >= 0 && j < static_cast<int>(f.size()) ? f[static_cast<size_t>(j)] : 0.0);
  }
  return out;
}

double clampPitch(double p) { return std::clamp(p, -150.0, 150.0); }

}  // namespace

// Lists the areas an operation can be applied to, as two parallel lists: scope 0 is the marked
// time range within a line, 1 the whole line, and 2 several marked tones together. Both lists stay
// empty when no marked tone has a wave line in profile k.
void getToneWaveScopes(const CSpectrumViewModel& view, int k, std::vector<int>& scopes,
                       std::vector<CToneRange>& areas) {
  scopes.clear();
  areas.clear();
  if (!usable(view) || k < 0 || k >= CToneNote::numProfiles) return;
  const CToneTable& t = *view.document()->toneTable();
  std::vector<CToneRange> lines;
  for (const CToneRange& tone : view.m_markedTones) {
    if (!isCell(t, tone[0], tone[1])) continue;
    const CToneNote* note = t.getCell(tone[0], tone[1]).note;
    if (!note || !note->hasWave[k]) continue;
    CToneRange area = tone;
    t.getNoteProfileArea(tone[0], tone[1], k, area);
    lines.push_back(area);
  }
  if (lines.empty()) return;
  // The number of marked tones decides, not the number of lines found, so two marked tones with
  // just one wave line between them still give scope 2.
  if (view.m_markedTones.size() > 1) {
    CToneRange u = lines[0];
    for (const CToneRange& a : lines) {
      // The cell index is taken along with the sample, because a cell index means something only
      // at its own sample.
      if (a[0] < u[0]) u[0] = a[0], u[1] = a[1];
      if (a[2] > u[2]) u[2] = a[2], u[3] = a[3];
    }
    scopes.push_back(2);
    areas.push_back(u);
    return;
  }
  const CToneRange& a = lines[0];
  if (view.hasMarkedRange()) {
    const int rs = std::min(view.m_rangeStart, view.m_rangeEnd), re = std::max(view.m_rangeStart, view.m_rangeEnd);
    const int s0 = std::max(rs, a[0]), s1 = std::min(re, a[2]);
    if (s0 <= s1 && (s0 != a[0] || s1 != a[2])) {
      scopes.push_back(0);
      // The cut area begins and ends at other samples than the line, so its cells are looked up
      // again there.
      areas.push_back({s0, t.getCellAt(a[0], a[1], s0), s1, t.getCellAt(a[0], a[1], s1)});
    }
  }
  scopes.push_back(1);
  areas.push_back(a);
}

// Runs one wave operation from the dialog to the update. False means that nothing was edited:
// wrong view, no suitable tone, dialog declined or an invalid choice.
bool handleToneWaveOp(CSpectrumViewModel& view, int op) {
  const int k = view.m_editProfile;
  if (!isToneView(view) || view.countMarkedTonesFlagged(k) == 0) return false;
  // Formant correction takes its overtones from profile 0, so it needs another profile as its
  // target.
  if (op == 23 && k == 0) {
    stop("Formantkorrektur kann nur auf einem Soll-Wave-Verlauf ausgeführt werden.");
    return false;
  }
  const WaveOpInfo* info = infoOf(op);
  if (!info) fatalError("CSpektrumAnsicht::handleToneWaveOp - Invalid operation (1)");
  CToneWaveDlgRequest request;
  request.op = op;
  request.dialogId = info->dialogId;
  request.editProfile = k;
  request.stereo = view.getNumChannels() == 2;
  request.channelChoice = info->channels;
  request.markedTones = view.m_markedTones;
  request.doc = view.document();
  request.rangeMarked = view.hasMarkedRange();
  request.rangeFirst = std::min(view.m_rangeStart, view.m_rangeEnd);
  request.rangeLast = std::max(view.m_rangeStart, view.m_rangeEnd);
  view.getChannelRange(request.firstChannel, request.lastChannel);
  // The view's channels are passed a second time, so that they remain known when the dialog
  // changes the first pair.
  request.curFirstChannel = request.firstChannel;
  request.curLastChannel = request.lastChannel;
  exchangeRecords(settings(), request, op, true);
  getToneWaveScopes(view, k, request.scopes, request.areas);
  const auto& dialog = toneEditHooks().toneWave;
  if (!dialog || !dialog(request)) return false;
  int scope = request.scope;
  CToneRange area = request.area;
  // A negative scope means that the dialog chose an entry of the offered lists by index. Otherwise
  // it supplied scope and area itself; for scopes 0 and 1 that area must begin at an existing
  // cell.
  if (scope < 0) {
    if (request.choice < 0 || request.choice >= static_cast<int>(request.scopes.size())) return false;
    scope = request.scopes[static_cast<size_t>(request.choice)];
    area = request.areas[static_cast<size_t>(request.choice)];
  } else if (scope > 2 || (scope < 2 && !isCell(table(view), area[0], area[1]))) {
    return false;
  }
  // Settings are stored only after the answer has been accepted, so a declined dialog leaves them
  // as they were.
  exchangeRecords(settings(), request, op, false);
  const int chans = view.getNumChannels();
  int c0 = std::clamp(request.firstChannel, 0, chans - 1), c1 = std::clamp(request.lastChannel, c0, chans - 1);
  // Operations without a channel choice ignore the dialog's range and work on all channels.
  if (!info->channels) c0 = 0, c1 = chans - 1;
  pushToneUndo(view, info->title, area[0], area[2], {}, true);
  CToneTable& t = table(view);
  const std::vector<CToneRange> marked = view.m_markedTones;
  for (const CToneRange& tone : marked) {
    const CToneNote* note = noteOf(view, tone);
    if (!note || !note->hasWave[k]) continue;
    CToneRange whole = tone;
    t.getNoteProfileArea(tone[0], tone[1], k, whole);
    // The first range is what may be read and the second what is written. A partial range still
    // passes the whole line, which lets smoothing look beyond its edges; scope 2 treats each
    // tone's own full line.
    if (scope == 0) doToneWaveOp(view, op, request, tone, whole, area, c0, c1);
    else if (scope == 1) doToneWaveOp(view, op, request, tone, area, area, c0, c1);
    else doToneWaveOp(view, op, request, tone, whole, whole, c0, c1);
    // Scopes 0 and 1 concern one line only, so the loop ends after the first tone that has one.
    if (scope != 2) break;
  }
  finish(view, 0x0F);
  return true;
}

// Applies one operation to a single wave line. area is the part that is rewritten, whole the line
// around it, and tone the address from which the note is found. The caller has already recorded
// the undo step.
void doToneWaveOp(CSpectrumViewModel& view, int op, const CToneWaveDlgRequest& r, const CToneRange& tone,
                  const CToneRange& whole, const CToneRange& area, int firstChannel, int lastChannel) {
  const bool recogReady = view.initToneRecog();
  CToneTable& t = table(view);
  const int k = view.m_editProfile;
  const int n = area[2] - area[0] + 1;
  if (n <= 0 || !isCell(t, area[0], area[1])) return;
  const double period = samplePeriod(view);
  // A channel index is used for the mean only when one channel of a stereo spectrum is edited;
  // otherwise -1 is passed.
  const int ampChan = firstChannel == lastChannel && view.getNumChannels() == 2 ? firstChannel : -1;
  auto amplCurve = [&](int chan) {
    std::vector<double> v;
    t.getWaveAmplCurve(area[0], area[1], area[2], k, chan, v);
    return v;
  };
  auto pitchCurve = [&](const CToneRange& a) {
    std::vector<double> v;
    t.getWavePitchCurve(a[0], a[1], a[2], k, v);
    return v;
  };
  // The curve is taken by value, so clamping does not touch the caller's data. Pitch results go
  // through here to stay within the encodable limits.
  auto setPitch = [&](std::vector<double> v) {
    for (double& p : v) p = clampPitch(p);
    t.setWavePitchCurve(area[0], area[1], k, v);
  };
  switch (op) {
    case 25: {
      const CToneWaveAmplScaleDlgConf& c = r.amplScale;
      double f[2] = {c.m_dRelative[0], c.m_dRelative[1]};
      // In mode 1 the targets are absolute and become factors through the mean: a mean of 0.4 and
      // a target of 0.8 give 2.0. A mean of 0 gives the factor 1, which avoids the division. The
      // factors are computed once for all channels, so their balance is kept.
      if (c.m_nMode == 1) {
        const double m = getQuartileMean(amplCurve(ampChan));
        for (int i = 0; i < 2; ++i) f[i] = m == 0.0 ? 1.0 : c.m_dAbsolute[i] / m;
      }
      for (int ch = firstChannel; ch <= lastChannel; ++ch) {
        std::vector<double> v = amplCurve(ch);
        for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] *= ramp(c.m_bInterp, f, i, n);
        t.setWaveAmplCurve(area[0], area[1], k, ch, v);
      }
      break;
    }
    case 26:
    case 33: {
      const std::vector<double> window = smoothingWindow(view, r.smooth);
      if (op == 26) {
        for (int ch = firstChannel; ch <= lastChannel; ++ch) {
          std::vector<double> w;
          // The source is the whole line, but only the n values of the area are written back,
          // starting at its offset within the line.
          t.getWaveAmplCurve(whole[0], whole[1], whole[2], k, ch, w);
          t.setWaveAmplCurve(area[0], area[1], k, ch, smoothSection(w, window, area[0] - whole[0], n));
        }
      } else {
        setPitch(smoothSection(pitchCurve(whole), window, area[0] - whole[0], n));
      }
      break;
    }
    case 27:
    case 34: {
      const CToneWaveFluctDlgConf& c = r.fluct;
      auto scale = [&](std::vector<double> v, bool clampZero) {
        const double m = getQuartileMean(v);
        for (int i = 0; i < n; ++i) {
          double& x = v[static_cast<size_t>(i)];
          // Only the distance from the mean is scaled. With a mean of 60 and a factor of 0.5, 62
          // becomes 61; a factor of 0 flattens the curve and 1 leaves it alone.
          x = (x - m) * ramp(c.m_bInterp, c.m_dFactor, i, n) + m;
          // Amplitudes must not become negative, which a factor above 1 can cause: mean 1, value
          // 0.2 and factor 2 give -0.6, stored as 0. Pitches may be negative and skip this.
          if (clampZero && x < 0.0) x = 0.0;
        }
        return v;
      };
      if (op == 27)
        for (int ch = firstChannel; ch <= lastChannel; ++ch)
          t.setWaveAmplCurve(area[0], area[1], k, ch, scale(amplCurve(ch), true));
      else
        setPitch(scale(pitchCurve(area), false));
      break;
    }
    case 28: {
      std::vector<double> c;
      // The vibrato curve is computed once and used for each channel, so the channels swing
      // together. Its values are percentages: 10 multiplies by 1.1, and anything below -100 is
      // held at 0.
      r.amplVibrato.getCurveValues(n, period, c);
      for (int ch = firstChannel; ch <= lastChannel; ++ch) {
        std::vector<double> v = amplCurve(ch);
        for (int i = 0; i < n && i < static_cast<int>(c.size()); ++i)
          v[static_cast<size_t>(i)] *= std::max(0.0, 1.0 + c[static_cast<size_t>(i)] * 0.01);
        t.setWaveAmplCurve(area[0], area[1], k, ch, v);
      }
      break;
    }
    case 24:
    case 29: {
      // Without a ready recogniser there is no source for the values, and the line stays
      // unchanged.
      if (!recogReady) break;
      for (int s = area[0], c = area[1]; s <= area[2] && c >= 0; ++s) {
        view.m_toneRecog.setToneTableOTAmpl(firstChannel, lastChannel, s, c, k, r.fromSpec.m_bAmplitude,
                                            r.fromSpec.m_bOTStructure);
        c = t.getCell(s, c).next;
      }
      break;
    }
    case 32: {
      const CToneWaveAmplScaleDlgConf& c = r.pitchShift;
      std::vector<double> v = pitchCurve(area);
      double d[2] = {c.m_dRelative[0], c.m_dRelative[1]};
      // As with the amplitude, mode 1 means absolute targets, but pitch is shifted by adding: a
      // mean of 60 and a target of 62 give +2.
      if (c.m_nMode == 1) {
        const double m = getQuartileMean(v);
        for (int i = 0; i < 2; ++i) d[i] = c.m_dAbsolute[i] - m;
      }
      for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] += ramp(c.m_bInterp, d, i, n);
      setPitch(v);
      break;
    }
    case 35:
    case 36: {
      std::vector<double> c;
      if (op == 35) {
        r.pitchVibrato.getCurveValues(n, period, c);
      } else {
        // The request is const, so the sequence is parsed in a copy. A sequence that does not
        // parse leaves the pitch as it is.
        CToneWavePitchTrillDlgConf trill = r.trill;
        if (trill.parseSequence() != CToneWavePitchTrillDlgConf::parseOk) break;
        trill.getCurveValues(n, period, c, nullptr, nullptr);
      }
      std::vector<double> v = pitchCurve(area);
      for (int i = 0; i < n && i < static_cast<int>(c.size()); ++i) v[static_cast<size_t>(i)] += c[static_cast<size_t>(i)];
      setPitch(v);
      break;
    }
    case 37: {
      std::vector<double> v = pitchCurve(area);
      const double m = getQuartileMean(v);
      const double d = roundToInt(m) - m;
      // The whole line moves by the distance from its mean to the nearest whole pitch, so vibrato
      // and glides keep their shape. A mean of 60.3 gives -0.3; a distance within the threshold
      // changes nothing.
      if (std::abs(d) <= r.tune.m_dThreshold) break;
      for (double& p : v) p += d;
      setPitch(v);
      break;
    }
    case 23: {
      const CToneNote* note = noteOf(view, tone);
      // Profile 0 supplies the reference spectrum, so without a wave line there the correction has
      // no source.
      if (!note || !note->hasWave[0]) break;
      CToneRange a0 = tone;
      t.getNoteProfileArea(tone[0], tone[1], 0, a0);
      const double stdPitch = view.document()->m_dStdPitch;
      for (int s = area[0], c = area[1]; s <= area[2] && c >= 0; ++s) {
        CTableTone& cell = t.getCell(s, c);
        // The profile 0 line can have another start and length, so the sample is mapped from one
        // range to the other. The result is clamped before use so that it stays inside the source
        // line.
        const int src = getArea(whole[0], whole[2], a0[0], a0[2], s);
        const int sc = t.getCellAt(a0[0], a0[1], std::clamp(src, a0[0], a0[2]));
        if (sc >= 0) {
          const CTableTone& from = t.getCell(std::clamp(src, a0[0], a0[2]), sc);
          COTStructure ot;
          from.otCodes[0].decode(ot);
          std::vector<double> amps(ot.m_values, ot.m_values + COTStructure::count);
          const double f0 = pitchToFrq(stdPitch, decodeRange16(kWavePitchCodeRange, from.pitchCodes[0]));
          const double f = pitchToFrq(stdPitch, decodeRange16(kWavePitchCodeRange, cell.pitchCodes[k]));
          // Both frequencies must be positive, since one anchors the envelope and the other sets
          // the spacing at which it is read.
          if (f0 > 0.0 && f > 0.0) {
            CFrqEnvelope env;
            env.initFromOT(f0, amps, 0);
            COTStructure out;
            // The envelope is built from the overtones at the original pitch and read at the
            // multiples of the new one, so the formants stay at their frequencies while the pitch
            // changes. With f0 = 200 and f = 220 Hz, out[0] is read at 220 and out[1] at 440 Hz.
            for (int i = 0; i < COTStructure::count; ++i) out[i] = env.calcValue((i + 1) * f);
            // Only the normalised overtone structure is stored; the cell's levels are not touched.
            cell.otCodes[k].encode(COTStructure::normalizeNorm(out));
          }
        }
        c = cell.next;
      }
      break;
    }
    default: fatalError("CSpektrumAnsicht::doToneWaveOp - Invalid operation");
  }
}

// Writes the drawn curve into the edit profile of the single marked tone, creating the wave line
// if the tone has none there. As in insertTone, the pending state is used up at once, even if a
// later check fails.
bool defineWaveLine(CSpectrumViewModel& view) {
  if (!isToneView(view) || view.m_newToneState != 0) return false;
  view.m_newToneState = -1;
  view.invalidateView(false, false);
  const bool recogReady = view.initToneRecog();
  if (view.m_markedTones.size() != 1) {
    stop("Ein Wave-Verlauf kann nur (um)definiert werden, wenn genau ein Ton markiert ist.");
    return false;
  }
  if (view.m_newToneLines.empty() || view.m_newToneLines.back().empty()) return false;
  const COTLine& line = view.m_newToneLines.back().front();
  CToneTable& t = table(view);
  const int first = view.m_newToneAnchor - static_cast<int>(line.left.size());
  const int last = view.m_newToneAnchor + static_cast<int>(line.right.size());
  if (first < 0 || last >= t.getNumSamples()) return false;
  // Valid only for first..last; outside that range the index would run past the points of the
  // line.
  auto pitchAt = [&](int s) {
    const int d = s - view.m_newToneAnchor;
    const COTLinePoint& p = d == 0 ? line.centre : d < 0 ? line.left[static_cast<size_t>(-d - 1)]
                                                         : line.right[static_cast<size_t>(d - 1)];
    return line.refPitch + p.pitch;
  };
  CToneRange tone = view.m_markedTones[0];
  t.getToneRange(tone[0], tone[1], tone);
  const int k = view.m_editProfile;
  // The step covers the tone and the drawn curve together, because a new wave line can reach
  // beyond the tone's present range.
  pushToneUndo(view, "Wave-Verlauf (um)definieren (Y/C)", std::min(tone[0], first), std::max(tone[2], last),
               view.m_markedTones);
  CToneNote* note = t.getCell(tone[0], tone[1]).note;
  if (!note->hasWave[k]) {
    int s = -1, c = -1;
    std::vector<CToneRange> keep = view.m_markedTones;
    t.setWaveLine(tone[0], tone[1], k, first, last, &s, &c, &keep);
    if (s < 0) return false;
    // Creating the line can change the tone's first sample and cell, so the new address is taken
    // over for the loop and the marking below.
    tone[0] = s;
    tone[1] = c;
  }
  CToneRange area = tone;
  t.getNoteProfileArea(tone[0], tone[1], k, area);
  const int chans = t.getNumChan();
  for (int s = area[0], c = area[1]; s <= area[2] && c >= 0; ++s) {
    CTableTone& cell = t.getCell(s, c);
    const int next = cell.next;
    if (s >= first && s <= last) {
      cell.pitchCodes[k] = encodeRange16(kWavePitchCodeRange, clampPitch(pitchAt(s)));
      // Levels and overtones are measured after the pitch code has been set, in the same cell and
      // profile. Without a ready recogniser only the pitch changes.
      if (recogReady) view.m_toneRecog.setToneTableOTAmpl(0, chans - 1, s, c, k, 1, 1);
    }
    c = next;
  }
  finish(view, 0x0B);
  markOnly(view, {tone});
  return true;
}
