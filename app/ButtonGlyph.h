#pragma once
#include <QPainter>

#include <vector>

// The marking line of the views: a vertical line from y1 down to y2 with
// end triangles and, with marks, a diamond at each mark (or at the middle
// when marks is null). Drawn in the not-XOR raster mode, so drawing it
// twice at the same place restores the picture.
void drawButtonGlyph(QPainter* dc, int x, int y1, int y2, bool highlighted, bool small, bool withMarks,
                     const std::vector<int>* marks = nullptr);
