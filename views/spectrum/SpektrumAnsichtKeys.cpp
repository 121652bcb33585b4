// The spectrum view's single-key commands and the window's accelerators.
// The frame hands every key to handleKeyDown before the shortcuts are tried.
#include "views/spectrum/SpektrumAnsicht.h"

#include "views/panes/SpektrumNoten.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/spectrum/model/ToneEdit.h"
#include "views/spectrum/model/TonePopup.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace {

// Windows virtual keys.
enum : int {
  // Letters and digits have no names here because their virtual keys equal the ASCII codes of the
  // capitals and the digits; that is why the code compares with 'Y' or '0'.
  VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
  VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
  VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_DELETE = 0x2E, VK_TAB = 0x09, VK_F2 = 0x71, VK_F3 = 0x72,
  VK_F6 = 0x75, VK_F7 = 0x76,
};

// The accelerators' commands.
enum : int {
  // Consecutive on purpose: hasKeyCommand tests the range from the first to kAccelCancel.
  kAccelToggleViewMode = 40200, kAccelToggleBackground = 40201, kAccelCycleRightPane = 40202,
  kAccelCycleBottomPane = 40203, kAccelPlayOrApply = 40204, kAccelCancel = 40205,
};

constexpr int kPlayMouseMode = 40071, kPlayFromStart = 40072, kPlayFreeze = 40075, kPlayStop = 40076;

// The letters' commands on the marked tones.
int letterCommand(int key, bool shift) {
  // Shift selects a separate, smaller table. A letter missing there gives 0 and does not fall back
  // to its command without Shift.
  if (shift) {
    switch (key) {
      case 'J': return 40134;
      case 'Q': return 40137;
    }
    return 0;
  }
  switch (key) {
    case 'T': return 40121;
    case 'L': return 40131;
    case 'H': return 40132;
    case 'J': return 40133;
    case 'R': return 40129;
    case 'Q': return 40135;
    case 'N': return 40139;
    case 'A': return 40140;
    case 'P': return 40141;
    case 'C': return 40142;
    case 'X': return 40143;
    case 'W': return 40145;
    case 'S': return 40146;
    case 'M': return 40148;
    case 'D': return 40149;
    case VK_DELETE: return 40151;
  }
  return 0;
}

// A digit's rhythm value for new tones and its MIDI-note operation.
bool rhythmOfDigit(int key, int& rhythm, int& op) {
  // The digit stands for the note value, with 6 for 16 and 3 for 32. The operations follow the
  // note values, not the digits: '8' gives 20, '6' gives 21 and '3' gives 22. For 0, 5, 7 and 9
  // the outputs stay unset and the result is false.
  switch (key) {
    case '1': rhythm = 1, op = 17; return true;
    case '2': rhythm = 2, op = 18; return true;
    case '4': rhythm = 4, op = 19; return true;
    case '8': rhythm = 8, op = 20; return true;
    case '6': rhythm = 16, op = 21; return true;
    case '3': rhythm = 32, op = 22; return true;
  }
  return false;
}

bool isModifierKey(int key) { return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU; }

}  // namespace

bool CSpektrumAnsicht::panelHasEditFocus() const {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return false;
  const CSpektrumRahmen* frame = getRahmen();
  QWidget* top = frame ? frame->keyWindow() : window();
  // A field in some other window, such as an open dialog, does not count.
  if (!top || (focus != top && !top->isAncestorOf(focus))) return false;
  // Climbs from the focused widget through its parents, so a widget inside a spin box counts as
  // the field too. The top window itself is not tested.
  for (QWidget* w = focus; w && w != top; w = w->parentWidget())
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)) return true;
  return false;
}

// Passes the key on to the parent instead of letting the base class act on it; the view's keys
// arrive through handleKeyDown, and a key must not scroll twice.
void CSpektrumAnsicht::keyPressEvent(QKeyEvent* e) { e->ignore(); }

// Decides on each key in a fixed order: a released or restored new tone, auto-repeat, a pane's
// field, Y, a running mouse operation, playback, a pending tone, letters, digits, and last
// navigation. What none of them used goes to the accelerators. True means the key is used up,
// false leaves it to the shortcuts.
bool CSpektrumAnsicht::handleKeyDown(bool down, bool repeat, int virtualKey, Qt::KeyboardModifiers modifiers) {
  // Recorded before any return, so presses and releases stay paired in m_keys whatever happens to
  // the key afterwards.
  m_keys.setDown(virtualKey, down);
  CSpectrumViewModel& m = m_model;
  // The event's modifiers, not the keyboard's by now: on a busy machine the
  // user may have let go of Ctrl before its key comes to be handled.
  const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  m_lastModifiers = held;
  const bool shift = held.testFlag(Qt::ShiftModifier);
  const bool ctrl = held.testFlag(Qt::ControlModifier);
  const bool alt = held.testFlag(Qt::AltModifier);
  const bool plain = !shift && !ctrl && !alt;

  // Shift or Ctrl pressed or released changes a running drag at once.
  if (!repeat && (m.m_boxDragging || m.m_toneDragging || m.m_rubberBand))
    onMouseMoveAt(m.m_lastMouse[0], m.m_lastMouse[1], held);

  if (!down) {
    // Letting go of Y drops the pending tone but keeps its position and limits, because Qt can
    // report auto-repeat as pairs of release and press. The repeated press below then restores
    // them.
    if (virtualKey == 'Y' && !m.isMouseEditing() && m.m_newToneState >= 0) {
      m_releasedNewTone = {true, m.m_newToneAnchor, m.m_newToneRow, m.m_newToneStart, m.m_newToneEnd};
      m.m_newToneState = -1;
      invalidateView();
      return true;
    }
    return false;
  }
  // Taken and cleared on every press, so the kept tone is good for the very next key down only. If
  // another key comes in between, a later repeat of Y finds nothing to restore.
  const auto released = m_releasedNewTone;
  m_releasedNewTone.valid = false;
  // The view's keys act on the modifiers they name and no others: a chord
  // with the system key is not theirs.
  if (modifiers.testFlag(Qt::MetaModifier)) return false;

  const bool editFocus = panelHasEditFocus();
  bool used = false;
  if (repeat && virtualKey == 'Y' && released.valid && !m.isMouseEditing() && !m.isNewTonePending() &&
      m.m_viewMode == 1) {
    m.m_newToneState = 0;
    m.m_newToneAnchor = released.anchor;
    m.m_newToneRow = released.row;
    m.m_newToneStart = released.start;
    m.m_newToneEnd = released.end;
    m.updateOvertoneLines();
    invalidateView();
    return true;
  }
  if (repeat) {
    // Held keys go on scrolling and may still reach the accelerators below, but letters, digits,
    // Space and Tab do not run their commands again.
    used = navigationKey(virtualKey, shift, ctrl, alt);
  } else if (editFocus) {
    // Letters typed into a pane's field are the field's, Y too.
    used = false;
  } else if (virtualKey == 'Y' && plain && !m.isMouseEditing() && !m.isNewTonePending() && m.m_viewMode == 1 &&
             m.m_hoverSample >= 0) {
    m.m_newToneRow = m.m_hoverRow;
    m.m_newToneState = 0;
    m.m_newToneAnchor = m.m_hoverSample;
    // The marked range may run either way, so it is sorted before the comparison.
    const int lo = std::min(m.m_rangeStart, m.m_rangeEnd), hi = std::max(m.m_rangeStart, m.m_rangeEnd);
    // When the pointer is within the marked range, the range gives the tone its limits: marked
    // from 300 to 100 with the pointer at 150, the tone runs from 100 to 300. With the pointer at
    // 400 both limits become -1, meaning none are set.
    if (m.hasMarkedRange() && m.m_newToneAnchor >= lo && m.m_newToneAnchor <= hi) {
      m.m_newToneStart = lo;
      m.m_newToneEnd = hi;
    } else {
      m.m_newToneStart = m.m_newToneEnd = -1;
    }
    m.updateOvertoneLines();
    invalidateView();
    setStatusText(
        "Zusätzlich die X- oder V-Taste drücken, um den fertigen Ton einzufügen. Grenzen vorher mit Maustaste "
        "verschiebbar.");
    return true;
  } else if (m.isMouseEditing()) {
    // navigationKey refuses while the mouse is editing, so in effect the key goes on to the
    // accelerators, where Escape cancels the operation.
    used = navigationKey(virtualKey, shift, ctrl, alt);
  } else if (plain && virtualKey == VK_SPACE) {
    // Space and Tab are tested before the pending tone, so playback can be controlled while Y is
    // held.
    onCommand(kPlayMouseMode);
    return true;
  } else if (plain && virtualKey == VK_TAB) {
    onCommand(kPlayFreeze);
    return true;
  } else if (m.isNewTonePending()) {
    // Both keys insert the pending tone; the flag passed on tells X from V.
    if (plain && (virtualKey == 'X' || virtualKey == 'V')) {
      insertTone(m, virtualKey == 'X');
      invalidateView();
      invalidateOtherViews();
      return true;
    }
    if (plain && virtualKey == 'C') {
      defineWaveLine(m);
      invalidateView();
      invalidateOtherViews();
      return true;
    }
    used = navigationKey(virtualKey, shift, ctrl, alt);
  } else if (letterKey(virtualKey, held)) {
    return true;
  } else if (virtualKey >= '0' && virtualKey <= '9') {
    const int digit = virtualKey - '0';
    int rhythm = 0, op = 0;
    if (plain) {
      // A digit without a note value ends here and is not offered to the accelerators.
      if (!rhythmOfDigit(virtualKey, rhythm, op)) return false;
      // One digit does two things: it sets the rhythm for tones still to be inserted and runs the
      // matching MIDI-note operation, so '8' sets 8 and runs operation 20.
      m.m_newToneRhythm = rhythm;
      handleToneMidiOp(m, op);
      invalidateView();
      invalidateOtherViews();
      return true;
    }
    if (shift && !ctrl && !alt) {
      const std::vector<int> voices = namedVoices(m);
      // Digits count the named voices from 0, not the voice numbers. If voices 0 and 2 have names,
      // Shift+1 picks voice 2, and Shift+2 is past the end and stays unused.
      if (digit >= static_cast<int>(voices.size())) return false;
      m.m_newToneVoice = voices[static_cast<size_t>(digit)];
      onCommand(kVoiceCommandFirst + m.m_newToneVoice);
      return true;
    }
    // Ctrl+1 to Ctrl+6 select the profiles 0 to 5.
    if (ctrl && !shift && !alt && digit >= 1 && digit <= 6) {
      setEditProfile(digit - 1);
      return true;
    }
    used = navigationKey(virtualKey, shift, ctrl, alt);
  } else {
    used = navigationKey(virtualKey, shift, ctrl, alt);
  }
  // What the window's accelerators take when the view did not.
  if (!used && !isModifierKey(virtualKey)) used = acceleratorKey(virtualKey, shift, ctrl, alt);
  // Tab is no focus key in the view: moving the focus would end a drag.
  if (!used && virtualKey == VK_TAB && plain && !editFocus && (hasFocus() || viewport()->hasFocus())) used = true;
  return used;
}

bool CSpektrumAnsicht::letterKey(int key, Qt::KeyboardModifiers modifiers) {
  const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool shiftOnly = held == Qt::ShiftModifier;
  // Any combination with Ctrl or Alt is refused, so it can still serve navigation, digits or
  // shortcuts.
  if (held != Qt::NoModifier && !shiftOnly) return false;
  if (!shiftOnly) {
    // A chord selected in the score pane takes some letters.
    if (onChordKey(key)) return true;
    switch (key) {
      case 'Z': showZoomSliders(); return true;
      // The id is kSet of the instrument markers: it places a marker at the mark line.
      case 'I': onCommand(40172); return true;
    }
  }
  const int id = letterCommand(key, shiftOnly);
  if (!id) return false;
  onCommand(id);
  return true;
}

// Scrolls and zooms by key. The target position is worked out first and limited afterwards in one
// place; true comes back when the position really changes or a zoom step is made.
bool CSpektrumAnsicht::navigationKey(int key, bool shift, bool ctrl, bool alt) {
  const CSpectrumViewModel& m = m_model;
  if (panelHasEditFocus() || m.isMouseEditing() || m.isNewTonePending()) return false;
  if (!hasFocus() && !isAncestorOf(QApplication::focusWidget())) return false;
  // In this playback state Left and Right neither scroll nor zoom. Home, End and the page keys are
  // not held back.
  const bool frozen = m.m_playMode == 2 && m.m_playKind == 0;
  const QPoint from = getScrollPosition();
  const int w = clientWidth(), h = clientHeight();
  // A small step is a tenth of the window, a large one nine tenths, so a tenth of the old picture
  // stays visible: at a width of 1000 these are 100 and 900.
  const int small = static_cast<int>(std::lround(w * 0.1)), large = static_cast<int>(std::lround(w * 0.9));
  const int smallY = static_cast<int>(std::lround(h * 0.1)), largeY = static_cast<int>(std::lround(h * 0.9));
  int x = from.x(), y = from.y();
  bool scrollKey = false;
  if (!shift && !alt) {
    switch (key) {
      case VK_HOME: x = 0, scrollKey = true; break;
      // Deliberately too far; the limiting below brings it back to the last scroll position.
      case VK_END: x = m.getNumSamples(), scrollKey = true; break;
      case VK_LEFT:
      case VK_RIGHT:
        if (frozen) break;
        x += (key == VK_LEFT ? -1 : 1) * (ctrl ? large : small);
        scrollKey = true;
        break;
      case VK_UP:
      case VK_DOWN: y += (key == VK_UP ? -1 : 1) * (ctrl ? largeY : smallY), scrollKey = true; break;
      case VK_PRIOR:
      case VK_NEXT:
        // The page keys move along the time axis and need Ctrl to move vertically.
        if (ctrl) y += (key == VK_PRIOR ? -1 : 1) * largeY;
        else x += (key == VK_PRIOR ? -1 : 1) * large;
        scrollKey = true;
        break;
    }
  }
  if (scrollKey) {
    // A direction without a scroll bar is set to 0.
    x = hasHorzScrollBar() ? std::clamp(x, 0, getHorzScrollLimit()) : 0;
    y = hasVertScrollBar() ? std::clamp(y, 0, getVertScrollLimit()) : 0;
    // At the edge nothing moves, so the key is not used up and the caller may offer it to the
    // accelerators.
    if (QPoint(x, y) != from) {
      // Playback hears of the user's scrolling before the position changes.
      m_playback.userScrolled();
      scrollToPosition(QPoint(x, y));
      viewport()->update();
      if (CSpektrumNoten* score = getNoten()) score->redraw();
      return true;
    }
  }
  if (shift && !ctrl && !alt) {
    switch (key) {
      case VK_LEFT:
      case VK_RIGHT:
        if (frozen) return false;
        // Shift+Left puts one more sample into each pixel and so shows a longer stretch;
        // Shift+Right does the opposite.
        setSamplesPerPixel(m.m_samplesPerPixel + (key == VK_LEFT ? 1 : -1));
        return true;
      case VK_UP:
      case VK_DOWN:
        // The key height matters in view mode 1 alone. Shift+Up makes the keys one step lower,
        // Shift+Down one step higher.
        if (m.m_viewMode != 1) return false;
        setToneKeyHeight(m.getToneKeyHeight() + (key == VK_UP ? -1 : 1));
        return true;
    }
  }
  return false;
}

bool CSpektrumAnsicht::acceleratorKey(int key, bool shift, bool ctrl, bool alt) {
  if (ctrl || alt) return false;
  int id = 0;
  if (!shift) {
    switch (key) {
      case VK_RETURN: id = kAccelPlayOrApply; break;
      case VK_ESCAPE: id = kAccelCancel; break;
      case VK_F2: id = kAccelToggleViewMode; break;
      case VK_F3: id = kAccelToggleBackground; break;
    }
  } else {
    switch (key) {
      case VK_F7: id = kAccelCycleRightPane; break;
      case VK_F6: id = kAccelCycleBottomPane; break;
    }
  }
  if (!id) return false;
  // The key counts as used once it has a command, even if onKeyCommand decides to do nothing with
  // it.
  onKeyCommand(id);
  return true;
}

// ---- The accelerators as commands ----

bool CSpektrumAnsicht::hasKeyCommand(int id) { return id >= kAccelToggleViewMode && id <= kAccelCancel; }

bool CSpektrumAnsicht::onKeyCommand(int id) {
  if (!hasKeyCommand(id)) return false;
  CSpectrumViewModel& m = m_model;
  // Has to come before the next test, which swallows every command during a mouse operation.
  if (id == kAccelCancel && m.isMouseEditing()) {
    endMouseOperation(true);
    return true;
  }
  // Swallowed without effect, so that no mode changes under a drag or a pending tone. This
  // includes Escape while a tone is pending: that tone ends with the release of Y.
  if (m.isMouseEditing() || m.isNewTonePending()) return true;
  switch (id) {
    case kAccelPlayOrApply:
      if (panelHasEditFocus()) {
        // What Return does in the field, without a key event that would come
        // back here.
        QWidget* field = QApplication::focusWidget();
        QAbstractSpinBox* spin = nullptr;
        // Looks for an enclosing spin box first, since the focus may be in a line edit that
        // belongs to one.
        for (QWidget* w = field; w && !spin; w = w->parentWidget()) spin = qobject_cast<QAbstractSpinBox*>(w);
        if (spin) {
          // Turns the typed text into the value before the signal goes out; receivers would
          // otherwise read the old value.
          spin->interpretText();
          QMetaObject::invokeMethod(spin, "editingFinished");
        } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
          // Input that the field's validator rejects sends no signals, as with a real Return.
          if (edit->hasAcceptableInput()) {
            QMetaObject::invokeMethod(edit, "returnPressed");
            QMetaObject::invokeMethod(edit, "editingFinished");
          }
        }
      } else {
        onCommand(kPlayFromStart);
      }
      break;
    case kAccelCancel:
      // Escape works in steps: while something is playing it stops that, and the next press clears
      // the marked tones.
      if (m.m_playMode != 0) {
        onCommand(kPlayStop);
      } else {
        m.clearMarkedTones();
        invalidateView();
        invalidateOtherViews();
      }
      break;
    case kAccelToggleViewMode: setViewMode(m.m_viewMode == 0, -1); break;
    case kAccelToggleBackground:
      // Flips between background 0 and 1 and has no effect outside view mode 1.
      if (m.m_viewMode == 1) setViewMode(true, m.m_toneBackground ? 0 : 1);
      break;
    // View mode 0 has four pane modes, 0 to 3, the other has a fifth: from 3 the next is 0 in the
    // first case and 4 in the second.
    case kAccelCycleRightPane: setRightPaneMode((getRightPaneMode() + 1) % (m.m_viewMode ? 5 : 4)); break;
    // These modes count from 1, so the remainder is taken before adding: 1, 2, 3 and then 3 % 3 +
    // 1 = 1 again.
    case kAccelCycleBottomPane: setBottomPaneMode(getBottomPaneMode() % 3 + 1); break;
  }
  return true;
}

// Reports no state for the key commands and leaves the passed record as it is.
bool CSpektrumAnsicht::onUpdateKeyCommand(int, CCmdUI&) { return false; }
