/*
 * Converts the key markers to and from text and files, sets and clears them, and copies the marked
 * spectrum samples into an instrument as key tones. A marker array is indexed by pitch minus
 * kFirstPitch, and a negative entry means no marker. Parsing a text and filling by rule both build
 * a fresh array, send their times through timeToSample and assign the caller's array after the
 * last check. Defining tones runs its checks first, then the dialog, then the copying under the
 * document's lock, and shows the report once the lock is released.
 */
#include "views/spectrum/model/InstrumentMarkers.h"

#include "audio/WaveSpectrum.h"
#include "documents/SpektrumDok.h"
#include "documents/XmlLatin1.h"
#include "recognition/InstrDatabase.h"

#include <fmt/printf.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

namespace instrmarkers {

namespace {

const char* const kFormatError = "Formatfehler in Datei.";

// Compares characters directly, so the result does not depend on the locale, and bytes above 127
// held in a signed char need no cast.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The next whitespace-delimited word from pos on; empty at the end.
std::string_view nextWord(const std::string& text, size_t& pos) {
  while (pos < text.size() && isSpace(text[pos])) ++pos;
  const size_t start = pos;
  while (pos < text.size() && !isSpace(text[pos])) ++pos;
  // The view points into text, so it is valid only while that string lives unchanged. At the end
  // start equals text.size(), for which substr gives an empty view instead of throwing.
  return std::string_view(text).substr(start, pos - start);
}

// Succeeds only when the number uses up the whole word: "60" is a pitch, while "60x" and "60.5"
// stop early and fail. from_chars ignores the locale, so the decimal separator is the point even
// on a German system.
template <typename T>
bool parseWhole(std::string_view w, T& v) {
  // from_chars does not accept a leading plus sign, so one is dropped here.
  if (!w.empty() && w.front() == '+') w.remove_prefix(1);
  const char* end = w.data() + w.size();
  const auto r = std::from_chars(w.data(), end, v);
  // A number too large for T sets ec and fails. For doubles "inf" and "nan" do pass here;
  // timeToSample turns them away.
  return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

Markers noMarkers() {
  Markers m;
  m.fill(-1);
  return m;
}

bool anyMarker(const Markers& m) {
  return std::any_of(m.begin(), m.end(), [](int s) { return s >= 0; });
}

bool timeToSample(double seconds, double samplePeriod, int numSamples, int& sample) {
  // The negated comparison also refuses a NaN period, which a plain samplePeriod <= 0.0 would let
  // through.
  if (!std::isfinite(seconds) || !(samplePeriod > 0.0)) return false;
  // With 0.5 s per sample, 0.75 s gives 1.5 and becomes sample 2. A time of -0.2 s gives -0.4 and
  // rounds to -0.0, which is not below zero and so counts as sample 0.
  const double r = std::round(seconds / samplePeriod);
  // A finite time divided by a tiny period can still become infinite, hence the second test. The
  // cast to int needs r checked against the range first.
  if (!std::isfinite(r) || r < 0.0 || r >= static_cast<double>(numSamples)) return false;
  sample = static_cast<int>(r);
  return true;
}

bool parseMarkerText(const std::string& text, double samplePeriod, int numSamples, Markers& out,
                     std::string& error) {
  Markers m = noMarkers();
  size_t pos = 0;
  for (;;) {
    const std::string_view pitchWord = nextWord(text, pos);
    // Running out of words where a pitch is due is the regular end. An empty text therefore
    // succeeds and yields an array without markers.
    if (pitchWord.empty()) break;
    int pitch = 0;
    if (!parseWhole(pitchWord, pitch)) {
      error = kFormatError;
      return false;
    }
    if (pitch < kFirstPitch || pitch > kLastPitch) {
      error = fmt::sprintf("Fehler in Datei: Ungültige Tonnummer '%d'.", pitch);
      return false;
    }
    // An accepted sample is at least 0, so a non-negative entry means this pitch has already
    // appeared in the text.
    if (m[static_cast<size_t>(pitch - kFirstPitch)] >= 0) {
      error = fmt::sprintf("Fehler in Datei: Tonnummer '%d' ist doppelt vorhanden.", pitch);
      return false;
    }
    double seconds = 0.0;
    // If the text ends after a pitch, the time word is empty, the conversion fails and the text is
    // refused as malformed.
    if (!parseWhole(nextWord(text, pos), seconds)) {
      error = kFormatError;
      return false;
    }
    int sample = 0;
    if (!timeToSample(seconds, samplePeriod, numSamples, sample)) {
      error = fmt::sprintf("Fehler in Datei: Zeit '%.3f' bei Tonnummer '%d' ist ungültig.", seconds, pitch);
      return false;
    }
    m[static_cast<size_t>(pitch - kFirstPitch)] = sample;
  }
  out = m;
  return true;
}

// The time is the sample index times the period: pitch 60 at sample 123 with 0.01 s per sample
// gives " 60   1.230". Reading it back divides by the period again, so the same period must be
// used both ways.
std::string formatMarkerText(const Markers& m, double samplePeriod) {
  std::string text;
  for (int i = 0; i < kKeys; ++i)
    if (const int s = m[static_cast<size_t>(i)]; s >= 0)
      text += fmt::sprintf("%3d %7.3f\r\n", i + kFirstPitch, s * samplePeriod);
  return text;
}

bool loadMarkerFile(const std::string& path, double samplePeriod, int numSamples, Markers& out,
                    std::string& error) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  if (!in) {
    error = fmt::sprintf("Fehler: Kann Datei '%s' nicht öffnen.", path);
    return false;
  }
  // Read in blocks up to just past the limit: a device or a huge file is
  // refused before it fills the memory.
  std::string text;
  char block[16384];
  // The last, partial block puts the stream into a failed state although it delivered data, so the
  // loop tests gcount instead of the stream. text can pass the limit by at most one block.
  while (text.size() <= kMaxMarkerFileBytes && in.read(block, sizeof block).gcount() > 0)
    text.append(block, static_cast<size_t>(in.gcount()));
  // Reaching the end sets the end and fail bits in the normal case; bad() singles out a real read
  // error.
  if (in.bad()) {
    error = kFormatError;
    return false;
  }
  if (text.size() > kMaxMarkerFileBytes) {
    error = fmt::sprintf("Fehler: Die Datei '%s' ist zu groß für eine Marker-Datei.", path);
    return false;
  }
  return parseMarkerText(text, samplePeriod, numSamples, out, error);
}

bool saveMarkerFile(const std::string& path, const Markers& m, double samplePeriod, std::string& error) {
  std::string why;
  bool opened = false;
  // opened selects the message: it separates a file that could not be opened from one that failed
  // while being written.
  if (writeBytesSafely(path, formatMarkerText(m, samplePeriod), &why, &opened)) return true;
  error = opened ? fmt::sprintf("Fehler beim Schreiben der Datei '%s'.", path)
                 : fmt::sprintf("Fehler: Kann Datei '%s' nicht öffnen.", path);
  if (!why.empty()) error += " " + why;
  return false;
}

bool setMarker(Markers& m, int& pitch, int markLine, std::string& error) {
  if (markLine < 0) {
    error = "Ein Marker kann im Moment nicht gesetzt werden, da im Spektrum kein Zeit-Sample markiert ist.";
    return false;
  }
  if (pitch < kFirstPitch || pitch > kLastPitch) {
    error =
        "Der Marker kann nicht gesetzt werden, da keine gültige Tonnummer angegeben ist. Verwenden Sie den "
        "Dialog 'Nächster Marker', um diese Nummer festzulegen.";
    return false;
  }
  // markLine has no upper check here; defineInstrumentTones skips a marker that lies beyond the
  // spectrum.
  m[static_cast<size_t>(pitch - kFirstPitch)] = markLine;
  // After the last key pitch becomes 109, so the next call is refused by the range check above
  // until the caller chooses a new pitch.
  ++pitch;
  return true;
}

bool setAllMarkers(const CMarkerSetAllDlgConf& conf, double samplePeriod, int numSamples, Markers& m,
                   std::string& error) {
  Markers fresh = noMarkers();
  // With a count of 0 or less the loop does not run, and the call succeeds by clearing all
  // markers.
  for (int i = 0; i < conf.m_nCount; ++i) {
    // The sum is formed in long long because a first tone near the int limit would overflow before
    // the range check.
    const long long pitch = static_cast<long long>(conf.m_nFirstTone) + i;
    if (pitch < kFirstPitch || pitch > kLastPitch) {
      error = "Fehler: Bei den gewählten Parametern entstehen ungültige Tonnummern.";
      return false;
    }
    int sample = 0;
    // Each time is computed from the first one instead of adding up the spacing, so rounding
    // errors do not accumulate. First time 1.0 s, spacing 0.5 s and i = 3 give 2.5 s.
    if (!timeToSample(conf.m_dFirstTime + i * conf.m_dSpacing, samplePeriod, numSamples, sample)) {
      error = "Fehler: Bei den gewählten Parametern entstehen ungültige Zeiten.";
      return false;
    }
    fresh[static_cast<size_t>(pitch - kFirstPitch)] = sample;
  }
  m = fresh;
  return true;
}

int deleteMarkersInRange(Markers& m, int first, int last) {
  int n = 0;
  // The test for s >= 0 keeps empty entries from being counted when first is negative. With first
  // above last nothing is cleared.
  for (int& s : m)
    if (s >= 0 && s >= first && s <= last) {
      s = -1;
      ++n;
    }
  return n;
}

CDefineTonesResult defineInstrumentTones(const Markers& m, CSpektrumDok& doc, CInstrDatabase& db,
                                         CInstrToneDefDlgConf& conf, const CDefineTonesHooks& hooks) {
  CDefineTonesResult r;
  const CWaveSpectrum* spec = doc.m_pSpectrum[0].get();
  if (!anyMarker(m)) {
    r.error = "Im Moment können keine Töne definiert werden, da keine Marker gesetzt sind.";
    return r;
  }
  if (doc.m_nNumChan == 2) {
    r.error = "Dieses Spektrum eignet sich nicht zum Definieren von Tönen, da es Stereo-Format besitzt.";
    return r;
  }
  if (doc.m_dStdPitch != 440.0) {
    r.error = "Dieses Spektrum eignet sich nicht zum Definieren von Tönen, da seine Stimmung nicht 440 Hz beträgt.";
    return r;
  }
  const std::string formatError = spec ? getInstrSpectrumError(*spec) : std::string("Kein Spektrum");
  if (!formatError.empty()) {
    r.error = "Dieses Spektrum eignet sich aufgrund seines Formats nicht zum Definieren von Tönen: " + formatError + ".";
    return r;
  }
  if (db.getNumInstruments() == 0) {
    r.error = "Im Moment können keine Töne definiert werden, da noch kein Instrument zur Verfügung steht.";
    return r;
  }
  CInstrToneDefDlgConf chosen = conf;
  // front() needs a non-empty list, which the instrument count checked above ensures.
  if (!db.exists(chosen.m_strInstrument)) chosen.m_strInstrument = db.getNames().front();
  // A cancel, or a hook that is not set, returns with defined false and error empty, which tells
  // it apart from a refusal.
  if (!hooks.chooseInstrument || !hooks.chooseInstrument(db, chosen)) return r;
  // The choice is kept even if the predefined instrument is refused next, so the following dialog
  // starts from it.
  conf = chosen;
  if (!db.getPredefEntriesEditable() && db.hasPredefPostfix(chosen.m_strInstrument)) {
    r.error =
        "Fehler: Es wurde ein vordefiniertes Instrument ausgewählt, das nicht geändert werden kann. Wenn Sie "
        "möchten, können Sie das vordefinierte Instrument zunächst duplizieren (Dialog 'Wave-Instrumente') und "
        "dann umdefinieren.";
    return r;
  }
  CWaveInstrument* instrument = db.getInstrument(chosen.m_strInstrument);
  if (!instrument) return r;
  std::string lines;
  {
    // Held only while samples are copied, not during the dialog or the report. The mutex is
    // recursive, so a caller that already holds it on this thread does not block itself.
    const std::lock_guard<std::recursive_mutex> lock(doc.m_lock);
    for (int i = 0; i < kKeys; ++i) {
      const int s = m[static_cast<size_t>(i)];
      if (s < 0 || s >= spec->getSampleCount()) continue;
      // defineKeyTone gets the key index from 0 to 87; only the report adds kFirstPitch to show
      // the pitch number.
      const double deviation = instrument->defineKeyTone(i, spec->getSample(s));
      lines += fmt::sprintf("  Ton-Nr %3d: Abweichung = %+.2f Halbtöne\r\n", i + kFirstPitch, deviation);
      // The sign is dropped for the maximum: deviations of -0.30 and +0.20 leave 0.30. A value of
      // exactly 0.5 does not bring the warning below.
      r.maxDeviation = std::max(r.maxDeviation, std::fabs(deviation));
    }
  }
  r.defined = true;
  r.report =
      "Beim Definieren der Töne wurden diese in ihrer Tonhöhe korrigiert,\r\nso dass sie genau einer Stimmung "
      "von 440 Hz entsprechen.\r\n\r\nDie Abweichungen der ursprünglichen Töne betrugen dabei:\r\n\r\n" +
      lines;
  if (r.maxDeviation > 0.5)
    r.report += fmt::sprintf(
        "\r\nWARNUNG: Die Abweichung einer oder mehrerer Töne betrug mehr als %.2f Halbtöne!\r\n", 0.5);
  if (hooks.showReport) hooks.showReport("Informationen zum Definieren der Töne:", r.report);
  return r;
}

}  // namespace instrmarkers
