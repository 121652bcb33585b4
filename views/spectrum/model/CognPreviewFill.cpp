/*
 * Copies one recognition result into the preview and works out a pitch area for each of its
 * voices.
 */
#include "views/spectrum/model/CognPreviewFill.h"

#include "analysis/ToneCognParam.h"

void fillCognPreview(CCognPreview& out, const CToneCognParam& param, const std::vector<int>& voices,
                     const std::vector<std::vector<CRecogNote>>& notes, int resValue,
                     const std::vector<CCognChord>& chords, int highlighted, bool variableVelocity,
                     int markedPitchRange, bool showInactiveOld) {
  out.clear();
  out.voices = voices;
  out.notes = notes;
  // Every preview voice has its list of notes, even when step 2 gave fewer.
  out.notes.resize(voices.size());
  out.resValue = resValue;
  out.chords = chords;
  // An index outside voices becomes -1, so the flag below can only be set together with a valid
  // voice.
  out.currentVoice = highlighted >= 0 && highlighted < static_cast<int>(voices.size()) ? highlighted : -1;
  out.currentFlag = out.currentVoice >= 0 && variableVelocity ? 1 : 0;
  out.value1 = markedPitchRange;
  out.playOthers = showInactiveOld ? 1 : 0;
  out.ranges.clear();
  for (int staff : voices) {
    // Declared inside the loop so that a staff without a match gets the default values, not those
    // of the staff before it.
    CPitchAreaConfig area;
    for (int i = 0; i < param.getNumVoices(); ++i)
      if (param.isActive(i) && param.vnScoreVoice[static_cast<size_t>(i)] == staff) {
        area = param.vVoices[static_cast<size_t>(i)]._pitchArea();
        break;
      }
    out.ranges.push_back({area.a, area.b, area.c, area.d, area.lo, area.hi, area.shiftMode, area.shift});
  }
}
