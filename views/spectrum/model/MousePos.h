#pragma once

// A pointer position over the spectrum view in the units its mouse
// operations work in. The view fills it from a client point (mousePosAt).
struct CMousePos {
  // The client point.
  int x = 0, y = 0;
  // s: (x + scroll x) × samples per pixel.
  int sample = 0;
  // ya: the absolute pixel row, y + scroll y.
  int absRow = 0;
  // r: the pixel row from the bottom, H − ya − 1 (H the full content height).
  int row = 0;
  // Tone view: p10, the tenth-semitone step from the bottom; t = 879 − p10,
  // the tenth-semitone row from the top; the MIDI pitch r / key height + 21.
  int pitch10 = 0;
  int toneRow = 0;
  int pitch = 0;
  // 0 ≤ s < sample count and 0 ≤ r < H.
  bool inside = false;
  bool ctrl = false, shift = false, alt = false;
};
