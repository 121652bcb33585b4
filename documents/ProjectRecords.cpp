/*
 * Stores and loads the settings records, each through one serialize that writes or reads depending
 * on the archive's direction. A load fills a local record, corrects its values and assigns it to
 * *this as the last step, so an exception on the way leaves the target as it was. Fields must be
 * read in the order they are written, and where a record has grown, its version number decides
 * which later fields the stream holds.
 */
#include "documents/ProjectRecords.h"

#include "analysis/model/VectorArchive.h"
#include "platform/Archive.h"

#include <algorithm>

namespace {

// Anything but 0 or 1 gives dflt, so a stored 7 loads as the default and not as true.
int32_t flag(CArchive& ar, int32_t v, int32_t dflt) { return ar.inRangeOr(v, 0, 1, dflt); }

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
  // These fallbacks repeat the member initialisers in the header; change both together.
  r.recognitionOn = flag(ar, r.recognitionOn, 1);
  r.shown = flag(ar, r.shown, 1);
  r.soundOn = flag(ar, r.soundOn, 1);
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
  // A version 1 stream has no bass tone between naming and spelling. Reading it regardless would
  // shift chordSpelling by one int; skipped, the field keeps its initialiser.
  if (version >= 2) ar >> r.showBassTone;
  ar >> r.chordSpelling;
  const CNoteViewConf d;
  r.chordSymbolSize = ar.inRangeOr(r.chordSymbolSize, 1, 100, d.chordSymbolSize);
  r.chordNaming = flag(ar, r.chordNaming, d.chordNaming);
  r.showBassTone = flag(ar, r.showBassTone, d.showBassTone);
  r.chordSpelling = flag(ar, r.chordSpelling, d.chordSpelling);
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
  // Clamping keeps the nearest limit, so 200 becomes 128, while the flag below falls back to a
  // default. The colour is taken as stored.
  r.transposition = ar.clampInto(r.transposition, -128, 128);
  r.barLinesThrough = flag(ar, r.barLinesThrough, 0);
  *this = r;
}

// Two treble and bass pairs, coloured by clef. With red in the low byte, 0x784700 is red 0, green
// 0x47, blue 0x78.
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
    // Every row is written, also those beyond rowCount, so hidden rows keep their settings.
    ar << int32_t{4} << rowCount << static_cast<int32_t>(rows.size());
    for (CStaffRowConf& row : rows) row.serialize(ar);
    ar << showLedgerLines << ledgerIntensity << showAlterationArrows << arrowSpacing << arrowIntensity
       << arrowColour << arrowShadowColour;
    return;
  }
  CStaffViewConf r;
  int32_t version = 0, count = 0;
  ar >> version >> r.rowCount >> count;
  // Tested before the vector is allocated, so a damaged count cannot ask for huge memory. A row
  // takes at least 28 bytes: with 280 bytes left, 10 rows pass and 11 throw.
  if (count < 0 || static_cast<uint64_t>(count) > ar.bytesLeft() / kMinRowBytes)
    throw CArchiveException(CArchiveException::badFormat, "invalid staff row count");
  std::vector<CStaffRowConf> stored(static_cast<size_t>(count));
  for (CStaffRowConf& row : stored) row.serialize(ar);
  // Surplus rows are cut only after they have been read, since the later fields follow them in the
  // stream. Missing rows become plain CStaffRowConf defaults, not the clefs and colours of the
  // constructor.
  stored.resize(kRows);
  r.rows = std::move(stored);
  if (version >= 2) ar >> r.showLedgerLines >> r.ledgerIntensity;
  if (version >= 3) ar >> r.showAlterationArrows >> r.arrowSpacing >> r.arrowIntensity >> r.arrowColour;
  if (version >= 4) ar >> r.arrowShadowColour;
  const CStaffViewConf d;
  r.rowCount = ar.clampInto(r.rowCount, 1, kRows);
  r.showLedgerLines = flag(ar, r.showLedgerLines, d.showLedgerLines);
  r.ledgerIntensity = ar.inRangeOr(r.ledgerIntensity, 0, 100, d.ledgerIntensity);
  r.showAlterationArrows = flag(ar, r.showAlterationArrows, d.showAlterationArrows);
  r.arrowSpacing = ar.inRangeOr(r.arrowSpacing, 5, 100, d.arrowSpacing);
  r.arrowIntensity = ar.inRangeOr(r.arrowIntensity, 0, 100, d.arrowIntensity);
  *this = std::move(r);
}

// reset fills the entries that exist and does not size the vector, so the size must be set first.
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
  // A shorter stored list is filled up with features switched on, a longer one is cut.
  r.soundFeatures.resize(kSoundFeatures, 1);
  for (int32_t& f : r.soundFeatures) f = flag(ar, f, 1);
  r.adaptToSound = flag(ar, r.adaptToSound, 0);
  r.maxTempoChangeBars = ar.clampInto(r.maxTempoChangeBars, 0, 100);
  r.maxTempoChangeFixed = ar.clampInto(r.maxTempoChangeFixed, 0, 100);
  *this = std::move(r);
}
