#include "documents/DocServices.h"

#include "documents/ContentCache.h"
#include "recognition/VoiceRecog.h"

CDocOptions& docOptions() {
  static CDocOptions options;
  return options;
}

CUndoCache& docUndoCache() {
  static CUndoCache cache;
  return cache;
}

CVoiceRecog& docVoiceRecog() {
  static CVoiceRecog vr;
  return vr;
}

CSpektrumContentCache& docContentCache() {
  static CSpektrumContentCache cache;
  return cache;
}
