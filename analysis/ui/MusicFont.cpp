/*
 * Registers the embedded music font with Qt and creates it in sizes that match a staff.
 */
#include "analysis/ui/MusicFont.h"

#include "framework/NumericHelpers.h"
#include "framework/ui/GdiTools.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <algorithm>

bool createMusicFont(CFont* font, double lineDistance) {
  const int height = std::max(1, roundToInt(4.0 * lineDistance));
  createFont(font, musicFontFace, -height, FW_NORMAL, false, false, 0);
  QFont f = font->font();
  f.setStyleHint(QFont::SansSerif);
  f.setFixedPitch(false);
  font->set(f);
  // QFontInfo names the face Qt really resolved, so a substituted font yields false.
  return QFontInfo(f).family() == QLatin1String(musicFontFace);
}

bool registerMusicFont() {
  // The static initialiser runs once; later calls return its result, a failure included.
  static const bool registered =
      QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/quintor3.otf")) >= 0;
  return registered;
}
