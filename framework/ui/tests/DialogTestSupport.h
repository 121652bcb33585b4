#pragma once
// Small helpers of the dialog tests: a control by its id, and clicks and
// moves where a user makes them.
#include "framework/ui/BaseDialog.h"
#include "platform/MessageService.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace dlgtest {

// The control "ctl" + id of the dialog; a missing one fails the test.
template <class W = QWidget>
W* ctl(QWidget* d, int id) {
  W* w = d->findChild<W*>(ctlName(id));
  EXPECT_NE(w, nullptr) << id;
  return w;
}

// A check box or radio stretched by its layout takes clicks only on its
// indicator and text: the click goes near its left end.
inline void click(QAbstractButton* b) {
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(std::min(6, b->width() / 2), b->height() / 2));
}
inline void click(QWidget* d, int id) { click(ctl<QAbstractButton>(d, id)); }

// The pointer moved to at in w. Qt drops a move to where the pointer
// already is, as a repeated run of the same test left it: it comes from
// the widget's corner.
inline void moveInto(QWidget* w, QPoint at) {
  QTest::mouseMove(w, QPoint(1, 1));
  QTest::mouseMove(w, at);
}

// The centre of a slider's handle, where a user grabs it.
inline QPoint sliderHandleCentre(QSlider* s) {
  QStyleOptionSlider opt;
  opt.initFrom(s);
  opt.orientation = s->orientation();
  opt.minimum = s->minimum();
  opt.maximum = s->maximum();
  opt.sliderPosition = s->sliderPosition();
  opt.sliderValue = s->value();
  opt.singleStep = s->singleStep();
  opt.pageStep = s->pageStep();
  opt.upsideDown = s->invertedAppearance();
  opt.direction = s->layoutDirection();
  return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}

// A left-button press, move with the button held, or release on the widget,
// carrying the modifiers the user held with it.
inline void leftMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers keys = {}) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, at, w->mapToGlobal(at), button, held, keys);
  QApplication::sendEvent(w, &e);
}

// OK pressed on a shown dialog; true when it closed with OK.
inline bool pressOk(QDialog& d) {
  click(&d, IDOK);
  return !d.isVisible() && d.result() == QDialog::Accepted;
}

// Enter on the shown button id of a shown dialog, the focus on it as after
// Tab or as the first focus; true when the dialog closed with OK.
inline bool enterOnButtonConfirms(QDialog& d, int id) {
  d.show();
  d.activateWindow();
  if (!QTest::qWaitForWindowActive(&d)) return false;
  QAbstractButton* button = nullptr;
  for (QAbstractButton* b : d.findChildren<QAbstractButton*>(ctlName(id)))
    if (b->isVisible()) button = b;
  EXPECT_NE(button, nullptr) << id;
  if (!button) return false;
  button->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(button->hasFocus()) << id;
  QTest::keyClick(button, Qt::Key_Return);
  return !d.isVisible() && d.result() == QDialog::Accepted;
}

// Edits, pictures and messages as many dialog tests use them. A namespace
// of its own, so that tests with helpers of these names still compile:
// take it with using namespace dlgtest::common.
namespace common {

inline void setText(QWidget* d, int id, const QString& t) { ctl<QLineEdit>(d, id)->setText(t); }
inline QString textOf(QWidget* d, int id) { return ctl<QLineEdit>(d, id)->text(); }

// The dialog as grabbed, into the test binary's output folder.
inline void saveShot(QWidget& d, const char* name) {
  QDir().mkpath(QS_TEST_OUT_DIR);
  EXPECT_TRUE(d.grab().toImage().save(QString(QS_TEST_OUT_DIR "/") + name));
}

// The messages the dialog shows while this lives, answered by script.
struct Messages {
  ScriptedMessageService service;
  ScopedMessageService scope{service};
  std::vector<std::string> texts() const {
    std::vector<std::string> t;
    for (const auto& s : service.shown()) t.push_back(s.text);
    return t;
  }
  unsigned lastStyle() const { return service.shown().empty() ? 0u : service.shown().back().style; }
};

}  // namespace common

}  // namespace dlgtest
