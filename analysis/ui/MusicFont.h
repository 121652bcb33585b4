#pragma once

class CFont;

// The face name of the music font.
inline constexpr const char* musicFontFace = "quintor3";

// Creates the music font for a staff whose lines lie lineDistance pixels
// apart: character height max(1, round(4 x lineDistance)) pixels, the staff's
// height. Returns whether the font was created; false when the music font is
// not available to Qt (registerMusicFont not called or failed), in which case
// the font is still created and falls back to another face.
bool createMusicFont(CFont* font, double lineDistance);
