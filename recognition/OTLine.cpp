/*
 * Changes the lengths of the two point lists of an overtone line or frees them, after rejecting
 * negative sizes; the centre point and reference pitch stay as they are.
 */
#include "recognition/OTLine.h"

#include "framework/Error.h"

void COTLine::setLSize(int32_t n) {
  if (n < 0) fatalError("COTLine::setLSize - Invalid left size");
  left.resize(static_cast<size_t>(n));
}

void COTLine::setRSize(int32_t n) {
  if (n < 0) fatalError("COTLine::setRSize - Invalid right size");
  right.resize(static_cast<size_t>(n));
}

void COTLine::setLRSize(int32_t leftSize, int32_t rightSize) {
  if (leftSize < 0 || rightSize < 0) fatalError("COTLine::setLRSize - Invalid size");
  left.resize(static_cast<size_t>(leftSize));
  right.resize(static_cast<size_t>(rightSize));
}

void COTLine::clearVectors() {
  // clear() would keep the capacity; the swapped-out temporary takes the memory with it.
  std::vector<COTLinePoint>().swap(left);
  std::vector<COTLinePoint>().swap(right);
}
