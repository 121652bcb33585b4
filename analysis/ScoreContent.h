#pragma once
#include "analysis/model/MusicChord.h"
#include "analysis/model/Rational.h"

#include <cstdint>
#include <vector>

class CBeatList;
class CChordList;
class CNotationConfig;
class CRecogNote;
class CTimeSignature;
class CToneNote;
class CToneTable;
class CVoiceNotation;

// Tones of one voice that start between two bar-line beats (the last one's
// sample excluded), by start sample, then cell. ends are the sample after the
// tone, at most the last beat's sample; alterations the note's own spelling.
// Bad beats or a null table end the program.
void extractTableTones(const CBeatList& beats, int firstBeat, int lastBeat,
                       const CToneTable* table, int voice, std::vector<int32_t>& starts,
                       std::vector<int32_t>& ends, std::vector<int32_t>& pitches,
                       std::vector<int32_t>& alterations, std::vector<CToneNote*>& notes,
                       std::vector<int32_t>* cells = nullptr);

// The same for the tone cognition's preview notes, in their stored order;
// the chord role is the alteration.
void extractPreviewTones(const CBeatList& beats, int firstBeat, int lastBeat,
                         const std::vector<CRecogNote>& preview, std::vector<int32_t>& starts,
                         std::vector<int32_t>& ends, std::vector<int32_t>& pitches,
                         std::vector<int32_t>& alterations);

// Musical times of starts and ends from the per-sample times beginning at
// firstSample.
void getToneRhythmTimes(const std::vector<int32_t>& starts, const std::vector<int32_t>& ends,
                        int firstSample, const std::vector<double>& sampleTimes,
                        std::vector<double>& startTimes, std::vector<double>& endTimes);

// Tones without their own spelling take the tone role of the chord symbol
// over their quantised start.
void addToneChordAlteration(const CChordList& chordList, int firstBeat,
                            const std::vector<CFraction>& Q,
                            const std::vector<int32_t>& pitches, const CTimeSignature& ts,
                            const CNotationConfig& config, std::vector<int32_t>& alterations);

// The score content of one voice between two bar-line beats. chordList may
// be null (no chord-guided spelling).
void buildVoiceContent(const CBeatList& beats, int firstBeat, int lastBeat,
                       const CChordList* chordList, const CToneTable* table,
                       double sampleDuration, int voice, const CNotationConfig& config,
                       const CVoiceNotation& voiceNotation, std::vector<CMusicChord>& chords);

// The same from the tone cognition's preview notes of one voice.
void buildPreviewContent(const CBeatList& beats, int firstBeat, int lastBeat,
                         const std::vector<CRecogNote>& preview, double sampleDuration,
                         const CNotationConfig& config, const CVoiceNotation& voiceNotation,
                         std::vector<CMusicChord>& chords);
