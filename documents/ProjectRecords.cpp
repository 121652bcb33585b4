#include "documents/ProjectRecords.h"

#include "analysis/model/VectorArchive.h"
#include "platform/Archive.h"

#include <algorithm>

namespace {

int32_t flag(int32_t v, int32_t dflt) { return v == 0 || v == 1 ? v : dflt; }
int32_t inRange(int32_t v, int32_t lo, int32_t hi, int32_t dflt) { return v >= lo && v <= hi ? v : dflt; }

// A stored row takes at least its version, three ints and the clef's three.
constexpr uint64_t kMinRowBytes = 7 * 4;

}  // namespace

void CVoiceViewFlags::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << recognitionOn << shown << soundOn;
    return;
  }
  CVoiceViewFlags r;
  ar >> r.recognitionOn >> r.shown >> r.soundOn;
  r.recognitionOn = flag(r.recognitionOn, 1);
  r.shown = flag(r.shown, 1);
  r.soundOn = flag(r.soundOn, 1);
  *this = r;
}

void CNoteViewConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{2} << chordSymbolSize << chordNaming << showBassTone << chordSpelling;
    return;
  }
  CNoteViewConf r;
  int32_t version = 0;
  ar >> version >> r.chordSymbolSize >> r.chordNaming;
  if (version >= 2) ar >> r.showBassTone;
  ar >> r.chordSpelling;
  const CNoteViewConf d;
  r.chordSymbolSize = inRange(r.chordSymbolSize, 1, 100, d.chordSymbolSize);
  r.chordNaming = flag(r.chordNaming, d.chordNaming);
  r.showBassTone = flag(r.showBassTone, d.showBassTone);
  r.chordSpelling = flag(r.chordSpelling, d.chordSpelling);
  *this = r;
}

void CStaffRowConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << colour << transposition << barLinesThrough;
    clef.serialize(ar);
    return;
  }
  CStaffRowConf r;
  int32_t version = 0;
  ar >> version >> r.colour >> r.transposition >> r.barLinesThrough;
  r.clef.serialize(ar);
  r.transposition = std::clamp(r.transposition, -128, 128);
  r.barLinesThrough = flag(r.barLinesThrough, 0);
  *this = r;
}

CStaffViewConf::CStaffViewConf() : rows(kRows) {
  rows[0].clef = CMusicClef(CMusicClef::treble, 0);
  rows[0].barLinesThrough = 1;
  rows[1].clef = CMusicClef(CMusicClef::bass, 0);
  rows[2].clef = CMusicClef(CMusicClef::treble, 0);
  rows[3].clef = CMusicClef(CMusicClef::bass, 0);
  rows[0].colour = rows[2].colour = 0x784700;
  rows[1].colour = rows[3].colour = 0x443196;
}

void CStaffViewConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{4} << rowCount << static_cast<int32_t>(rows.size());
    for (CStaffRowConf& row : rows) row.serialize(ar);
    ar << showLedgerLines << ledgerIntensity << showAlterationArrows << arrowSpacing << arrowIntensity
       << arrowColour << arrowShadowColour;
    return;
  }
  CStaffViewConf r;
  int32_t version = 0, count = 0;
  ar >> version >> r.rowCount >> count;
  if (count < 0 || static_cast<uint64_t>(count) > ar.bytesLeft() / kMinRowBytes)
    throw CArchiveException(CArchiveException::badFormat, "invalid staff row count");
  std::vector<CStaffRowConf> stored(static_cast<size_t>(count));
  for (CStaffRowConf& row : stored) row.serialize(ar);
  stored.resize(kRows);
  r.rows = std::move(stored);
  if (version >= 2) ar >> r.showLedgerLines >> r.ledgerIntensity;
  if (version >= 3) ar >> r.showAlterationArrows >> r.arrowSpacing >> r.arrowIntensity >> r.arrowColour;
  if (version >= 4) ar >> r.arrowShadowColour;
  const CStaffViewConf d;
  r.rowCount = std::clamp(r.rowCount, 1, kRows);
  r.showLedgerLines = flag(r.showLedgerLines, d.showLedgerLines);
  r.ledgerIntensity = inRange(r.ledgerIntensity, 0, 100, d.ledgerIntensity);
  r.showAlterationArrows = flag(r.showAlterationArrows, d.showAlterationArrows);
  r.arrowSpacing = inRange(r.arrowSpacing, 5, 100, d.arrowSpacing);
  r.arrowIntensity = inRange(r.arrowIntensity, 0, 100, d.arrowIntensity);
  *this = std::move(r);
}

CBarLineAutoConf::CBarLineAutoConf() : soundFeatures(kSoundFeatures, 1) { reset(1); }

void CBarLineAutoConf::reset(int legacy) {
  adaptToSound = legacy == 0 ? 1 : 0;
  maxTempoChangeBars = 10;
  maxTempoChangeFixed = 50;
  std::fill(soundFeatures.begin(), soundFeatures.end(), 1);
}

void CBarLineAutoConf::serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << int32_t{1} << adaptToSound << maxTempoChangeBars << maxTempoChangeFixed;
    serializeVector(ar, soundFeatures);
    return;
  }
  CBarLineAutoConf r;
  int32_t version = 0;
  ar >> version >> r.adaptToSound >> r.maxTempoChangeBars >> r.maxTempoChangeFixed;
  serializeVector(ar, r.soundFeatures);
  r.soundFeatures.resize(kSoundFeatures, 1);
  for (int32_t& f : r.soundFeatures) f = flag(f, 1);
  r.adaptToSound = flag(r.adaptToSound, 0);
  r.maxTempoChangeBars = std::clamp(r.maxTempoChangeBars, 0, 100);
  r.maxTempoChangeFixed = std::clamp(r.maxTempoChangeFixed, 0, 100);
  *this = std::move(r);
}
