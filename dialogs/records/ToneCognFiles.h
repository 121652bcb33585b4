#pragma once
// The holistic recognition's parameter files: ".cogn" holds a whole
// parameter set, ".cognv" one recognition voice. Both load into a copy that
// the caller takes over only on success.
#include "analysis/ToneCognParam.h"
#include "dialogs/records/ParamFile.h"

#include <string>

// The voice lists the dialog relies on: equal lengths, a voice of each type,
// the leading melody, accompaniment and bass at positions 0, 1 and 2 (and
// only there), staff voices 0..13.
bool cognVoiceListsValid(const CToneCognParam& param);

// A ".cogn" file; lists that break the rules above are "Ungültiges
// Dateiformat." and leave param as it was.
CParamFileStatus loadCognParamFile(const std::string& path, CToneCognParam& param);
CParamFileStatus readCognParamFile(CArchive& ar, CToneCognParam& param);
CParamFileStatus saveCognParamFile(const std::string& path, const CToneCognParam& param);

// A ".cognv" file into voice (unchanged unless the status is ok).
CParamFileStatus loadCognVoiceFile(const std::string& path, CToneCognVoice& voice);
CParamFileStatus readCognVoiceFile(CArchive& ar, CToneCognVoice& voice);
CParamFileStatus saveCognVoiceFile(const std::string& path, const CToneCognVoice& voice);

// The refusal of a voice of another type than the page's.
std::string cognVoiceTypeMismatchText(int fileType, int pageType);
// The notice after loading under another time signature ("%d/%d" each).
std::string cognVoiceTimeSignatureText(const CTimeSignature& project, const CTimeSignature& file);
