#pragma once
#include <cstdint>
#include <vector>

// One point of an overtone line: the overtone's amplitude at a time sample and
// the tone's pitch there relative to the line's reference.
struct COTLinePoint {
  double ampl = 0.0;
  double pitch = 0.0;
};

// The line of one overtone along a tone, reaching back (left) and forward
// (right) in time from the sample where it was started; both sides nearest
// first.
class COTLine {
 public:
  // Resizes a side; new points are zero, a shorter size drops far points.
  void setLSize(int32_t n);
  void setRSize(int32_t n);
  void setLRSize(int32_t left, int32_t right);
  // Frees the storage of both sides.
  void clearVectors();

  double refPitch = 60.0;
  COTLinePoint centre;
  std::vector<COTLinePoint> left;
  std::vector<COTLinePoint> right;
};
