#pragma once
#include "audio/DirectSoundDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

// Hands frames to a capture in chunks as a sound card would, only while the
// buffer plays and never ahead of what the writer has written, until its
// stream closes or maxFrames have been taken, pausing after each chunk and
// leaving keepAhead written frames unheard (a writer that keeps a lead sees
// no late device). Returns the frames taken.
inline int64_t drainCapture(CCaptureSoundBackend::Capture& capture, int chunk,
                            int64_t maxFrames = INT64_MAX,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(0),
                            int keepAhead = 0) {
  using namespace std::chrono_literals;
  int64_t consumed = 0;
  while (consumed < maxFrames) {
    if (!capture.waitPlaying(10s)) break;
    if (!capture.waitForWritten(consumed + chunk + keepAhead, 10s)) {
      EXPECT_TRUE(capture.isClosed()) << "the writer fell behind";
      break;
    }
    if (!capture.consume(chunk)) break;
    consumed += chunk;
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
  return consumed;
}
