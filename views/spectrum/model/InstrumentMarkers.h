#pragma once
#include "dialogs/records/ExportDlgConf.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>

class CInstrDatabase;
class CSpektrumDok;

// The instrument markers of a spectrum window: per piano key from MIDI 21
// the spectrum sample where that key's recorded tone sounds, -1 for none.
// Everything here works on a copy and hands it back only when the whole
// operation succeeded, so a refused file or rule leaves the markers as they
// were.
namespace instrmarkers {

constexpr int kFirstPitch = 21;
constexpr int kLastPitch = 108;
constexpr int kKeys = 88;
using Markers = std::array<int, kKeys>;

Markers noMarkers();
bool anyMarker(const Markers& m);

// The sample at time seconds (samplePeriod seconds per sample), rounded
// half away from zero; false for a time that is not finite or falls outside
// 0 .. numSamples - 1. The rounding happens in double, so no time overflows.
bool timeToSample(double seconds, double samplePeriod, int numSamples, int& sample);

// The marker text: whitespace-separated pairs of an integer pitch and a
// decimal time; line breaks mean nothing. False with the German message.
bool parseMarkerText(const std::string& text, double samplePeriod, int numSamples, Markers& out,
                     std::string& error);
// "%3d %7.3f" and CR LF per marked key in ascending pitch order.
std::string formatMarkerText(const Markers& m, double samplePeriod);

// The largest marker file read: 88 lines take some 1.2 kB.
constexpr size_t kMaxMarkerFileBytes = size_t(1) << 20;

// The file through the text above. Reading leaves out unchanged on failure;
// writing goes through the safe save, so a failed write keeps the file that
// was there.
bool loadMarkerFile(const std::string& path, double samplePeriod, int numSamples, Markers& out,
                    std::string& error);
bool saveMarkerFile(const std::string& path, const Markers& m, double samplePeriod, std::string& error);

// "Marker setzen": the marker of pitch at the marking line (-1: none), then
// pitch grows by one. False with the message and nothing changed.
bool setMarker(Markers& m, int& pitch, int markLine, std::string& error);
// "Alle Marker setzen": count markers from the first pitch and time at the
// interval, replacing all markers. False with the message, nothing changed.
bool setAllMarkers(const CMarkerSetAllDlgConf& conf, double samplePeriod, int numSamples, Markers& m,
                   std::string& error);
// Clears every marker within first..last (both included); the number cleared.
int deleteMarkersInRange(Markers& m, int first, int last);

// What defining the instrument's tones asks of the program around it.
struct CDefineTonesHooks {
  // Dialog 474: the instrument to define, preselected from conf; false
  // when cancelled.
  std::function<bool(const CInstrDatabase& db, CInstrToneDefDlgConf& conf)> chooseInstrument;
  // The report of dialog 171 "Info".
  std::function<void(const std::string& heading, const std::string& text)> showReport;
};

// The outcome of defining tones: 0 refused or cancelled (the instrument
// unchanged), 1 defined.
struct CDefineTonesResult {
  bool defined = false;
  std::string error;   // the refusal shown, empty after a cancel
  std::string report;  // the text of the report after a definition
  double maxDeviation = 0.0;
};

// "Instrumententöne definieren": checks the markers and the project, asks
// for the instrument and copies each marked spectrum sample into the key's
// record, retuned to 440 Hz. The caller shows error as an error box.
CDefineTonesResult defineInstrumentTones(const Markers& m, CSpektrumDok& doc, CInstrDatabase& db,
                                         CInstrToneDefDlgConf& conf, const CDefineTonesHooks& hooks);

}  // namespace instrmarkers
