/*
 * Holds the settings of one recognition voice, with a separate section for melody, accompaniment
 * and bass, of which nType selects the one in force. setType() fills the chosen section with
 * defaults, and the shared accessors reach the same-named field in whichever section is selected.
 * serialize() stores all three sections; on loading it first sets defaults for each and then
 * overwrites what the given version contains. The sequence of reads is therefore the file format
 * and must match the sequence of writes.
 */
#include "analysis/ToneCognVoice.h"

#include "framework/Error.h"
#include "platform/Archive.h"

#include <algorithm>
#include <cmath>

// Only the melody section gets its defaults here; the other two wait for a setType() call with
// their type.
CToneCognVoice::CToneCognVoice() { setType(melody, 1, CTimeSignature()); }

// Fills just the section of the given type and leaves the other two as they are. An unknown type
// is stored without any defaults, and the shared accessors then end in fatalError().
void CToneCognVoice::setType(int type, int first, CTimeSignature ts) {
  nType = type;
  bFirst = first;
  switch (type) {
    case melody: {
      strName = "Melodie";
      CToneCognMelodyParams& m = melodySection;
      m._dThr = 0.001;
      m.dMinDur = 0.07;
      if (first) m._pitchArea.set(40, 43, 78, 81);
      else m._pitchArea.set(60, 63, 81, 84);
      m._pitchArea.shiftMode = 1;
      m._pitchArea.shift = 0;
      m._pitchArea.applyOctaveShift();
      // A first melody voice prefers singing and a second one high tones, in line with the higher
      // pitch area set for it above.
      m.bPreferSinging = first ? 1 : 0;
      m.bPreferHigh = first ? 0 : 1;
      m.bImproveUnclean = first ? 1 : 0;
      m.nGrid = 8;
      m.nMinRest = 8;
      m.bTriplets = 0;
      m.nPlayMode = 1;
      m.dWaveVol = 1.0;
      m._nVol = 110;
      m._bVelVar = 0;
      m._nVelFixed = 80;
      m._dVelVarF = 500.0;
      m._nInstr = first ? 56 : 73;
      m.nMidiOctave = 0;
      m._clef = CMusicClef(CMusicClef::treble, 0);
      m._bBarLine = 0;
      break;
    }
    case accompaniment: {
      strName = first ? "Begleitung 1" : "Begleitung 2";
      CToneCognAccompParams& a = accompSection;
      a._dThr = 0.0001;
      a._pitchArea.set(43, 48, 75, 80);
      if (first) a._pitchArea.setNotationRange(60, 72);
      else a._pitchArea.setNotationRange(55, 67);
      a.accompConfig.reset(first != 0, ts);
      a.bNoSemitones = 1;
      a.bGroupStart = 1;
      a._nVol = first ? 80 : 60;
      a._bVelVar = 0;
      a._nVelFixed = 80;
      a._dVelVarF = 2500.0;
      a._nInstr = first ? 0 : 48;
      a._clef = CMusicClef(CMusicClef::treble, 0);
      a._bBarLine = 0;
      break;
    }
    case bass: {
      strName = "Bass";
      CToneCognBassParams& b = bassSection;
      // This is -35 dB as a power ratio, about 0.000316.
      b._dThr = std::pow(10.0, -35.0 / 10.0);
      b._pitchArea.set(21, 29, 48, 53);
      b._pitchArea.setNotationRange(36, 53);
      // The third-last argument pattern is shared with setTimeSignature(): 0 stands for the
      // changes and 1 for the attacks, and both places have to agree.
      b.bassChanges.reset(first, 0, ts);
      b.bassAttacks.reset(first, 1, ts);
      b._nVol = 80;
      b._bVelVar = 0;
      b._nVelFixed = 80;
      b._dVelVarF = 2000.0;
      b._nInstr = 0;
      b._clef = CMusicClef(CMusicClef::bass, 0);
      b._bBarLine = 0;
      break;
    }
    default:
      break;
  }
}

// Each section has its own struct, so the caller passes one member pointer per struct and the type
// picks among them. The result is a reference into the section, so assigning through an accessor
// changes the voice.
template <typename T>
T& CToneCognVoice::field(T CToneCognMelodyParams::*m, T CToneCognAccompParams::*a,
                         T CToneCognBassParams::*b, const char* name) {
  switch (nType) {
    case melody: return melodySection.*m;
    case accompaniment: return accompSection.*a;
    case bass: return bassSection.*b;
    default: fatalError(std::string("CToneCognVoice::") + name + " - Invalid type");
  }
}

// Defines one accessor per shared field. The field must have the same name and type in all three
// structs; the name also serves as text for the error message.
#define QS_VOICE_FIELD(T, NAME)                                                              \
  T& CToneCognVoice::NAME() {                                                                \
    return field(&CToneCognMelodyParams::NAME, &CToneCognAccompParams::NAME,                 \
                 &CToneCognBassParams::NAME, #NAME);                                         \
  }
QS_VOICE_FIELD(double, _dThr)
QS_VOICE_FIELD(CPitchAreaConfig, _pitchArea)
QS_VOICE_FIELD(int32_t, _nVol)
QS_VOICE_FIELD(int32_t, _bVelVar)
QS_VOICE_FIELD(int32_t, _nVelFixed)
QS_VOICE_FIELD(double, _dVelVarF)
QS_VOICE_FIELD(int32_t, _nInstr)
QS_VOICE_FIELD(CMusicClef, _clef)
QS_VOICE_FIELD(int32_t, _bBarLine)
#undef QS_VOICE_FIELD

const CPitchAreaConfig& CToneCognVoice::_pitchArea() const {
  // Casting const away is harmless to the object, as the other overload only looks up a reference,
  // and the caller gets it back as const.
  return const_cast<CToneCognVoice*>(this)->_pitchArea();
}

std::string CToneCognVoice::getTypeString(int type, bool shortForm) {
  switch (type) {
    case melody: return shortForm ? "M" : "Melodie";
    case accompaniment: return shortForm ? "B" : "Begleitung";
    // Two letters, because "B" already stands for the accompaniment.
    case bass: return shortForm ? "Ba" : "Bass";
    default: fatalError("CToneCognVoice::getTypeString - Invalid type");
  }
}

// These counts go with preset numbers from 0: the ensembles in CToneCognParam::setPreset() use
// accompaniment presets up to 22 and bass presets up to 6.
int CToneCognVoice::getNumPresets(int type) {
  switch (type) {
    case melody: return 5;
    case accompaniment: return 23;
    case bass: return 7;
    default: fatalError("CToneCognVoice::getNumPresets - Invalid type");
  }
}

bool CToneCognVoice::setTimeSignature(CTimeSignature ts) {
  switch (nType) {
    case accompaniment: return accompSection.accompConfig.setTimeSignature(bFirst != 0, ts);
    case bass: {
      // Both calls are made before the results are combined. Joined directly with ||, a change in
      // the first would skip the second and leave the attacks in the old time signature.
      const bool changes = bassSection.bassChanges.setTimeSignature(bFirst, 0, ts);
      const bool attacks = bassSection.bassAttacks.setTimeSignature(bFirst, 1, ts);
      return changes || attacks;
    }
    // A melody has nothing here that depends on the time signature.
    default: return false;
  }
}

// The notation settings come from the melody section whatever the voice's type is.
CNoteDisplayConf CToneCognVoice::getNoteDisplayConf() const {
  CNoteDisplayConf conf;
  conf.grid = static_cast<uint8_t>(melodySection.nGrid);
  conf.smallestRest = static_cast<uint8_t>(melodySection.nMinRest);
  conf.triplets = static_cast<uint8_t>(melodySection.bTriplets);
  conf.chordMinTime = 0;
  return conf;
}

void CToneCognVoice::setNoteDisplayConf(const CNoteDisplayConf& conf) {
  melodySection.nGrid = conf.grid;
  melodySection.nMinRest = conf.smallestRest;
  melodySection.bTriplets = conf.triplets;
}

namespace {

// Both directions of the fields every section ends with.
template <typename S>
void serializeTail(CArchive& ar, S& s, int version) {
  if (ar.IsStoring()) ar << s._nVol << s._bVelVar << s._nVelFixed << s._dVelVarF << s._nInstr;
  else ar >> s._nVol >> s._bVelVar >> s._nVelFixed >> s._dVelVarF >> s._nInstr;
  if constexpr (std::is_same_v<S, CToneCognMelodyParams>) {
    // Only the melody has this field, and it lies between the instrument and the clef, so it can't
    // be read after the shared fields.
    if (version >= 3) ar.io(s.nMidiOctave);
  }
  s._clef.serialize(ar);
  // For older versions the value set by setType() remains.
  if (version >= 104) ar.io(s._bBarLine);
}

}  // namespace

// A negative version means that the voice carries its own version number in the archive; otherwise
// the caller supplies it and none is read or written. Storing uses the current layout in either
// case.
void CToneCognVoice::serialize(CArchive& ar, int version) {
  if (ar.IsStoring()) {
    if (version < 0) ar << int32_t(currentVersion);
    ar << nType << bFirst << strName;
    CToneCognMelodyParams& m = melodySection;
    ar << m._dThr << m.dMinDur;
    m._pitchArea.serialize(ar);
    ar << m.bPreferSinging << m.bPreferHigh << m.bImproveUnclean << m.nGrid << m.nMinRest
       << m.bTriplets << m.nPlayMode << m.dWaveVol;
    serializeTail(ar, m, currentVersion);
    CToneCognAccompParams& a = accompSection;
    ar << a._dThr;
    a._pitchArea.serialize(ar);
    a.accompConfig.serialize(ar);
    ar << a.bNoSemitones << a.bGroupStart;
    serializeTail(ar, a, currentVersion);
    CToneCognBassParams& b = bassSection;
    ar << b._dThr;
    b._pitchArea.serialize(ar);
    b.bassChanges.serialize(ar);
    b.bassAttacks.serialize(ar);
    serializeTail(ar, b, currentVersion);
    return;
  }

  int32_t v = version;
  if (version < 0) ar >> v;
  const CTimeSignature fourFour;
  CToneCognVoice r;
  // Gives every section defaults for fields an older version lacks. The loop ends on bass, so
  // below version 100, where no type is stored, the caller has to set type, first flag and name,
  // as CToneCognParam::serialize() does.
  for (int type = melody; type <= bass; ++type) r.setType(type, 1, fourFour);
  if (v >= 100) {
    int32_t type = 0, first = 0;
    ar >> type >> first;
    // Every accessor of the voice depends on a known type.
    if (type < melody || type > bass) {
      // An archive that repairs values gets a replacement type; any other one fails here, before
      // this voice is touched.
      if (!ar.repairsValues()) throw CArchiveException(CArchiveException::badFormat, "invalid voice type");
      type = ar.inRangeOr<int32_t>(type, melody, bass, melody);
    }
    // Repeated with the stored first flag, because a second voice has other defaults. It must
    // precede the reads below, which it would otherwise overwrite.
    r.setType(type, first, fourFour);
  }
  if (v >= 105) ar >> r.strName;

  CToneCognMelodyParams& m = r.melodySection;
  ar >> m._dThr;
  if (v >= 102) ar >> m.dMinDur;
  if (v >= 2) m._pitchArea.serialize(ar);
  // An area with shift mode 0 is converted to mode 1 without a shift, the same state setType()
  // gives a melody.
  if (m._pitchArea.shiftMode == 0) {
    m._pitchArea.shiftMode = 1;
    m._pitchArea.shift = 0;
    m._pitchArea.applyOctaveShift();
  }
  // Each version check stands at the place its field has in the stream. A voice of version 3, for
  // example, has neither dMinDur nor bImproveUnclean and keeps 0.07 and 1 from the defaults.
  if (v >= 3) ar >> m.bPreferSinging >> m.bPreferHigh;
  if (v >= 101) ar >> m.bImproveUnclean;
  if (v >= 3) {
    ar >> m.nGrid >> m.nMinRest >> m.bTriplets;
    // Versions 3 to 105 hold one more integer here. It is read and dropped, or the play mode and
    // all that follows would be read from the wrong place.
    if (v <= 105) {
      int32_t skipped = 0;
      ar >> skipped;
    }
    ar >> m.nPlayMode >> m.dWaveVol;
  }
  // Grid and shortest rest are note values the notation divides by.
  m.nGrid = ar.clampInto(m.nGrid, 1, 32);
  // Unlike the grid, the shortest rest may be 0.
  m.nMinRest = ar.clampInto(m.nMinRest, 0, 32);
  serializeTail(ar, m, v);

  CToneCognAccompParams& a = r.accompSection;
  ar >> a._dThr;
  a._pitchArea.serialize(ar);
  a.accompConfig.serialize(ar);
  ar >> a.bNoSemitones;
  // Before version 103 the default of 1 stays.
  if (v >= 103) ar >> a.bGroupStart;
  serializeTail(ar, a, v);

  CToneCognBassParams& b = r.bassSection;
  ar >> b._dThr;
  b._pitchArea.serialize(ar);
  b.bassChanges.serialize(ar);
  b.bassAttacks.serialize(ar);
  serializeTail(ar, b, v);
  *this = std::move(r);
}
