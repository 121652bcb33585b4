/*
 * Stores and loads the diagram settings through one field list. Loading fills a default record,
 * corrects it and assigns it last, so an exception on the way leaves this object untouched.
 */
#include "records/DiagrammKonfig.h"

#include "platform/Archive.h"
#include "records/RecordFields.h"

using namespace record_fields;

void CDiagrammKonfig::serialize(CArchive& ar, int nVersion) {
  const bool loading = ar.IsLoading();
  CDiagrammKonfig t;
  // The same io calls serve both directions, so their order is the file format.
  CDiagrammKonfig& r = loading ? t : *this;
  ar.io(r.m_nXZoomMode);
  ar.io(r.m_nSamplesPerPixel);
  ar.io(r.m_dOvertoneIntensity);
  ar.io(r.m_dAmplPixels);
  ar.io(r.m_nPitchZoomMode);
  ar.io(r.m_nKeyHeight);
  if (!loading || nVersion >= 4) {
    ar.io(r.m_nBackground);
    ar.io(r.m_nCarpetDisplay);
  }
  ar.io(r.m_nSumMode);
  ar.io(r.m_dPitchIntensity);
  if (!loading) return;
  // An invalid choice takes its default, since the nearest value would be another option; the
  // numeric fields are clamped.
  t.m_nXZoomMode = choice(t.m_nXZoomMode, 0, 1, 1);
  t.m_nSamplesPerPixel = clampInt(t.m_nSamplesPerPixel, 1, 100);
  t.m_dOvertoneIntensity = clampDouble(t.m_dOvertoneIntensity, 0.0, 10000.0, 20.0);
  t.m_dAmplPixels = clampDouble(t.m_dAmplPixels, 10.0, 1e6, 1000.0);
  t.m_nPitchZoomMode = choice(t.m_nPitchZoomMode, 0, 1, 1);
  t.m_nKeyHeight = clampInt(t.m_nKeyHeight, 2, 100);
  t.m_nBackground = choice(t.m_nBackground, 0, 1, 0);
  t.m_nCarpetDisplay = choice(t.m_nCarpetDisplay, 0, 4, 0);
  t.m_nSumMode = choice(t.m_nSumMode, 0, 1, 1);
  t.m_dPitchIntensity = clampDouble(t.m_dPitchIntensity, 0.0, 10000.0, 20.0);
  *this = t;
}
