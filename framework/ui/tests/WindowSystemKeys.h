#pragma once
// Key events as a platform hands them to a window: one event at a time,
// through the window to its focus widget, with the modifier state the
// platform gives it. X11 gives the event of Shift, Ctrl or Alt itself the
// state before the key: a press of Shift carries no Shift, its release
// carries Shift. (QTest's key calls with modifiers send several events, the
// modifier keys' own among them.)
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <ostream>

namespace wskeys {

// A press or release of key to w, focused in its shown window, carrying
// the modifiers given.
inline void sendKey(QWidget* w, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers carried) {
  w->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(w->window()->focusWidget(), w);
  ASSERT_NE(w->window()->windowHandle(), nullptr);
  QTest::simulateEvent(w->window()->windowHandle(), type == QEvent::KeyPress, key, carried, QString(), false);
}

// Shift, Ctrl or Alt pressed or let go of on w as X11 sends it; before is
// the state of the modifier keys before the key.
inline void x11Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers before = {}) {
  sendKey(w, QEvent::KeyPress, key, before);
}
inline void x11Release(QWidget* w, Qt::Key key, Qt::KeyboardModifiers before) {
  sendKey(w, QEvent::KeyRelease, key, before);
}

// A key as Qt's X platform hands it on to the focus widget, with its X key
// code as the scan code: a press comes first as the shortcut override that
// the window is asked before the shortcuts are tried. Qt's shortcut map is
// left out, which takes no scan code from here: for keys no shortcut
// holds. The press comes as the platform's; one sent as the program's own
// would be offered to the shortcuts once more, without its scan code.
inline void sendScanned(QWidget* focus, QEvent::Type type, Qt::Key key, Qt::KeyboardModifiers carried,
                        quint32 scan, const QString& text, quint64 time) {
  ASSERT_NE(focus, nullptr);
  if (type == QEvent::KeyPress) {
    QKeyEvent override(QEvent::ShortcutOverride, key, carried, scan, 0, 0, text);
    override.setTimestamp(time);
    override.ignore();
    QApplication::sendEvent(focus, &override);
  }
  QKeyEvent e(type, key, carried, scan, 0, 0, text);
  e.setTimestamp(time);
  QSpontaneKeyEvent::setSpontaneous(&e);
  qApp->notify(focus, &e);
}

// The top row's digit keys as X sends them on a keyboard layout, as Qt's X
// platform gives them under setxkbmap: X key codes 10 to 19 for the keys
// labelled 1 to 9 and 0, each with the Qt key and text without and with
// Shift and with AltGr (Key_unknown where the layout has no third level).
// With Ctrl a key gives its key without Shift.
struct XDigitKey {
  Qt::Key plain;
  const char* plainText;  // UTF-8
  Qt::Key shifted;
  const char* shiftedText;
  Qt::Key altGr;
  const char* altGrText;
};
struct XLayout {
  const char* name;  // as setxkbmap names it
  std::array<XDigitKey, 10> digits;  // the keys 1 to 9, then 0
};
inline void PrintTo(const XLayout& layout, std::ostream* os) { *os << layout.name; }
constexpr quint32 kXDigitRow = 10;                           // the key 1; 0 is the tenth
constexpr quint32 kXShift = 50, kXControl = 37, kXAltGr = 108;  // the left Shift and Ctrl, AltGr

inline quint32 xKeyOfDigit(int digit) { return kXDigitRow + static_cast<quint32>((digit + 9) % 10); }

inline const std::array<XLayout, 4>& xLayouts() {
  using K = Qt::Key;
  static const std::array<XLayout, 4> layouts{{
      {"de",
       {{{K::Key_1, "1", K::Key_Exclam, "!", K::Key_onesuperior, "\u00b9"},
         {K::Key_2, "2", K::Key_QuoteDbl, "\"", K::Key_twosuperior, "\u00b2"},
         {K::Key_3, "3", K::Key_section, "\u00a7", K::Key_threesuperior, "\u00b3"},
         {K::Key_4, "4", K::Key_Dollar, "$", K::Key_onequarter, "\u00bc"},
         {K::Key_5, "5", K::Key_Percent, "%", K::Key_onehalf, "\u00bd"},
         {K::Key_6, "6", K::Key_Ampersand, "&", K::Key_notsign, "\u00ac"},
         {K::Key_7, "7", K::Key_Slash, "/", K::Key_BraceLeft, "{"},
         {K::Key_8, "8", K::Key_ParenLeft, "(", K::Key_BracketLeft, "["},
         {K::Key_9, "9", K::Key_ParenRight, ")", K::Key_BracketRight, "]"},
         {K::Key_0, "0", K::Key_Equal, "=", K::Key_BraceRight, "}"}}}},
      {"us",
       {{{K::Key_1, "1", K::Key_Exclam, "!", K::Key_unknown, ""},
         {K::Key_2, "2", K::Key_At, "@", K::Key_unknown, ""},
         {K::Key_3, "3", K::Key_NumberSign, "#", K::Key_unknown, ""},
         {K::Key_4, "4", K::Key_Dollar, "$", K::Key_unknown, ""},
         {K::Key_5, "5", K::Key_Percent, "%", K::Key_unknown, ""},
         {K::Key_6, "6", K::Key_AsciiCircum, "^", K::Key_unknown, ""},
         {K::Key_7, "7", K::Key_Ampersand, "&", K::Key_unknown, ""},
         {K::Key_8, "8", K::Key_Asterisk, "*", K::Key_unknown, ""},
         {K::Key_9, "9", K::Key_ParenLeft, "(", K::Key_unknown, ""},
         {K::Key_0, "0", K::Key_ParenRight, ")", K::Key_unknown, ""}}}},
      {"ch",
       {{{K::Key_1, "1", K::Key_Plus, "+", K::Key_Bar, "|"},
         {K::Key_2, "2", K::Key_QuoteDbl, "\"", K::Key_At, "@"},
         {K::Key_3, "3", K::Key_Asterisk, "*", K::Key_NumberSign, "#"},
         {K::Key_4, "4", K::Key_Ccedilla, "\u00e7", K::Key_onequarter, "\u00bc"},
         {K::Key_5, "5", K::Key_Percent, "%", K::Key_onehalf, "\u00bd"},
         {K::Key_6, "6", K::Key_Ampersand, "&", K::Key_notsign, "\u00ac"},
         {K::Key_7, "7", K::Key_Slash, "/", K::Key_Bar, "|"},
         {K::Key_8, "8", K::Key_ParenLeft, "(", K::Key_cent, "\u00a2"},
         {K::Key_9, "9", K::Key_ParenRight, ")", K::Key_BracketRight, "]"},
         {K::Key_0, "0", K::Key_Equal, "=", K::Key_BraceRight, "}"}}}},
      {"fr",
       {{{K::Key_Ampersand, "&", K::Key_1, "1", K::Key_onesuperior, "\u00b9"},
         {K::Key_Eacute, "\u00e9", K::Key_2, "2", K::Key_AsciiTilde, "~"},
         {K::Key_QuoteDbl, "\"", K::Key_3, "3", K::Key_NumberSign, "#"},
         {K::Key_Apostrophe, "'", K::Key_4, "4", K::Key_BraceLeft, "{"},
         {K::Key_ParenLeft, "(", K::Key_5, "5", K::Key_BracketLeft, "["},
         {K::Key_Minus, "-", K::Key_6, "6", K::Key_Bar, "|"},
         {K::Key_Egrave, "\u00e8", K::Key_7, "7", K::Key_QuoteLeft, "`"},
         {K::Key_Underscore, "_", K::Key_8, "8", K::Key_Backslash, "\\"},
         {K::Key_Ccedilla, "\u00e7", K::Key_9, "9", K::Key_AsciiCircum, "^"},
         {K::Key_Agrave, "\u00e0", K::Key_0, "0", K::Key_At, "@"}}}},
  }};
  return layouts;
}

// The modifiers a digit key's table entry is for.
enum class XLevel { plain, shift, ctrl, altGr };

// The digit key (as labelled, 0 to 9) pressed and let go of with the level's
// modifier key held around it, event by event as X sends them: the modifier
// key down, the digit key down and up, the modifier key up. Each event one
// time step after the one before. To the focus widget.
inline void typeDigit(const XLayout& layout, int digit, XLevel level, quint64& time) {
  const XDigitKey& k = layout.digits[static_cast<size_t>((digit + 9) % 10)];
  Qt::Key key = k.plain, modifierKey = Qt::Key_unknown;
  const char* text = k.plainText;
  Qt::KeyboardModifiers held;
  quint32 modifierCode = 0;
  switch (level) {
    case XLevel::plain: break;
    case XLevel::shift:
      key = k.shifted, text = k.shiftedText, held = Qt::ShiftModifier, modifierKey = Qt::Key_Shift;
      modifierCode = kXShift;
      break;
    case XLevel::ctrl:
      // Its text is a control character or none; nobody reads it.
      text = "", held = Qt::ControlModifier, modifierKey = Qt::Key_Control, modifierCode = kXControl;
      break;
    case XLevel::altGr:
      ASSERT_NE(k.altGr, Qt::Key_unknown) << layout.name << " has no AltGr";
      key = k.altGr, text = k.altGrText, held = Qt::GroupSwitchModifier, modifierKey = Qt::Key_AltGr;
      modifierCode = kXAltGr;
      break;
  }
  const QString t = QString::fromUtf8(text);
  QWidget* focus = QApplication::focusWidget();
  if (modifierCode) sendScanned(focus, QEvent::KeyPress, modifierKey, {}, modifierCode, {}, time += 100);
  sendScanned(focus, QEvent::KeyPress, key, held, xKeyOfDigit(digit), t, time += 50);
  sendScanned(focus, QEvent::KeyRelease, key, held, xKeyOfDigit(digit), t, time += 50);
  if (modifierCode) sendScanned(focus, QEvent::KeyRelease, modifierKey, held, modifierCode, {}, time += 50);
}

}  // namespace wskeys
