#pragma once
// Small helpers of the dialog tests: a control by its id, and clicks where
// a user clicks.
#include "framework/ui/BaseDialog.h"

#include <QAbstractButton>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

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

// OK pressed on a shown dialog; true when it closed with OK.
inline bool pressOk(QDialog& d) {
  click(&d, IDOK);
  return !d.isVisible() && d.result() == QDialog::Accepted;
}

}  // namespace dlgtest
