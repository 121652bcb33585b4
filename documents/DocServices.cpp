#include "documents/DocServices.h"

CDocOptions& docOptions() {
  static CDocOptions options;
  return options;
}

CUndoCache& docUndoCache() {
  static CUndoCache cache;
  return cache;
}
