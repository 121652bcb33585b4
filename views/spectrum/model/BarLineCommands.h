#pragma once
// The fixed bar lines of a project as the spectrum view's commands change
// them: a new line at the marked sample, lines tapped along with playback,
// the properties and deletion of the line under the pointer, deletion of
// the lines of the marked range and the settings of the automatic bar
// lines. Qt-free; the dialogs come through the hooks.
#include "analysis/BeatList.h"
#include "dialogs/records/BarLineDlgConf.h"
#include "documents/ProjectRecords.h"

#include <functional>
#include <vector>

class CSpectrumViewModel;
class CSpektrumDok;
class CSpektrumSettings;

struct CBarLineHooks {
  // "Feste Taktstriche durch Mitklopfen" on a copy of its record; the tapped
  // lines in ascending order. True on OK.
  std::function<bool(CSpectrumViewModel& view, CBarLineTapDlgConf& conf, std::vector<CFixedBarLine>& tapped)> tap;
  // "Feste Taktstriche einfügen"; false on cancel.
  std::function<bool(CBarLineInsertDlgConf& conf)> insert;
  // "Eigenschaften fester Taktstrich": beat 1..numerator, fitting 0/1.
  std::function<bool(int& beat, int& fitting, int numerator)> properties;
  // "Automatische Taktstriche": the settings and the re-run choice.
  std::function<bool(CBarLineAutoConf& conf, bool& rerun)> autoBarLines;
  // Playback stops (the tapping starts from silence).
  std::function<void(CSpectrumViewModel& view)> stopPlayback;
  // The settings record the dialogs' records live in; null: none kept.
  std::function<CSpektrumSettings*()> settings;
};
CBarLineHooks& barLineHooks();

// Adapts the beat numbers of fixed lines to a new bar counter; returns how
// many lines could not be adapted and were deleted.
int adaptBarLinesToNumerator(std::vector<CFixedBarLine>& lines, int oldCount, int newCount);
// Indices [first, last) of the lines with from <= sample <= to.
void barLinesInRange(const std::vector<CFixedBarLine>& lines, int from, int to, int& first, int& last);
// Inserts each tapped line at its place unless it lies within 0.1 s of a
// line already there (also one just inserted); replace deletes the lines of
// [from, to] first. Returns the number inserted.
int insertTappedBarLines(CSpektrumDok& doc, const std::vector<CFixedBarLine>& tapped, bool replace, int from, int to);
// Beat and chord list, modified, hint 79.
void barLinesChanged(CSpektrumDok& doc);

// Command 40121. True when a line was set.
bool newFixedBarLineCommand(CSpectrumViewModel& view);
// Command 40122. True when lines changed.
bool tapBarLinesCommand(CSpectrumViewModel& view);
// Commands 40123 and 40124, on the line under the pointer.
bool barLinePropertiesCommand(CSpectrumViewModel& view);
bool deleteBarLineCommand(CSpectrumViewModel& view);
// Command 40125. True when lines were deleted.
bool deleteBarLinesInRangeCommand(CSpectrumViewModel& view);
// Command 40126 (also the assistant's). True on OK.
bool autoBarLinesCommand(CSpectrumViewModel& view);
