/*
 * Runs the transcription stages in order on one sound file, and scores found notes against
 * reference notes by pairing them one to one.
 */
#include "recognition/tests/TranscribeTestUtil.h"

#include <cmath>

bool transcribeFile(const std::string& path, std::vector<TranscribedNote>& out,
                    std::string& error, int threads) {
  TranscribeRoad road;
  // The stages depend on each other, so the first failure ends the run and leaves out unchanged.
  if (!road.importSound(path, error) || !road.createSpectrum(threads, error) ||
      !road.computeCarpet(threads, error))
    return false;
  road.recognise();
  out = road.notes;
  return true;
}

NoteScore scoreNotes(const std::vector<TranscribedNote>& reference,
                     const std::vector<TranscribedNote>& found, double tolerance) {
  NoteScore score;
  score.reference = static_cast<int>(reference.size());
  score.found = static_cast<int>(found.size());
  std::vector<bool> used(found.size(), false);
  for (const TranscribedNote& r : reference) {
    int best = -1;
    for (size_t j = 0; j < found.size(); ++j) {
      if (used[j] || found[j].pitch != r.pitch) continue;
      const double d = std::fabs(found[j].onset - r.onset);
      // The strict comparison keeps the earlier of two equally near notes; best < 0 guards the
      // index.
      if (d <= tolerance && (best < 0 || d < std::fabs(found[best].onset - r.onset)))
        best = static_cast<int>(j);
    }
    if (best >= 0) {
      used[best] = true;
      ++score.matched;
    }
  }
  return score;
}
