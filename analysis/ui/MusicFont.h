#pragma once

class CFont;

// The face name of the music font.
inline constexpr const char* musicFontFace = "quintor3";

// Makes the music font built into the program known to Qt; once, at start-up,
// after the application object exists. Further calls do nothing. False when
// Qt refused the font.
//
// Its em is the height of a five-line staff (four line distances); the
// baseline is each glyph's reference: the middle line for heads, notes,
// rests, accidentals, dots and the triplet figure, the clef's line for the
// clefs (G, C or F line), the stem's end for flags, x = 0 at the stem.
bool registerMusicFont();

// Creates the music font for a staff whose lines lie lineDistance pixels
// apart: character height max(1, round(4 x lineDistance)) pixels, the staff's
// height. Returns whether the font was created; false when the music font is
// not available to Qt (registerMusicFont not called or failed), in which case
// the font is still created and falls back to another face.
bool createMusicFont(CFont* font, double lineDistance);
