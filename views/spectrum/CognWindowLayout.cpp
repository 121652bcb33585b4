/*
 * Rearranges the spectrum window for a dialog that stands beside it and puts the layout back
 * later. arrange records the layout before it changes anything, hides three panes, maximises the
 * main window and ends the first splitter column left of the dialog; restore undoes this once per
 * arrange. The keyboard row helper works apart from both and keeps no state.
 */
#include "views/spectrum/CognWindowLayout.h"

#include "views/panes/SpektrumNoten.h"
#include "views/panes/SpektrumSkala.h"
#include "views/panes/SpektrumRahmen.h"
#include "views/panes/SpektrumRegelung.h"

#include <QApplication>
#include <QSplitter>
#include <QWidget>

#include <algorithm>

namespace {

int splitterTotal(const QSplitter* s) {
  int total = 0;
  for (int v : s->sizes()) total += v;
  return total;
}

// Column 0 of the outer splitter gets the width; the right pane the rest.
void setOuterColumn0(CSpektrumRahmen& frame, int width) {
  // The column is set through its neighbour: a width beyond the total leaves the right pane 0.
  frame.setRightPaneWidth(std::max(0, splitterTotal(frame.outerSplitter()) - width));
}

}  // namespace

void CCognWindowLayout::arrange(CSpektrumRahmen& frame, QWidget* mainWindow, QWidget* dialog) {
  saved = true;
  wasMaximised = mainWindow && mainWindow->isMaximized();
  controlShown = frame.isPaneShown(CSpektrumRahmen::paneRegelung);
  scaleShown = frame.isPaneShown(CSpektrumRahmen::paneSkala);
  bottomShown = frame.isPaneShown(CSpektrumRahmen::paneKlav);
  scaleSize = frame.paneSize(CSpektrumRahmen::paneSkala);
  scaleHidden = frame.getSkala()->m_nHiddenSize;
  outerColumn0 = frame.outerSplitter()->sizes().value(0);
  for (int pane : {CSpektrumRahmen::paneRegelung, CSpektrumRahmen::paneSkala, CSpektrumRahmen::paneKlav})
    frame.showPane(pane, false);
  // The layout is saved and the panes are hidden by now, so restore has work to do after this exit
  // too.
  if (!mainWindow || !dialog) return;
  if (!wasMaximised) {
    mainWindow->showMaximized();
    // The panes take their new sizes before the splitter is set.
    QApplication::processEvents();
  }
  const QRect main = mainWindow->frameGeometry();
  const QRect d = dialog->frameGeometry();
  // QRect::right() is the last pixel inside: with a frame from 0 to 1919 and a dialog 300 wide,
  // left is 1610 and 10 pixels stay free.
  const int left = main.right() - 10 - d.width() + 1;
  if (left >= main.left() && left <= main.right()) dialog->move(left, main.top() + 15);
  const int controlLeft = frame.getRegelung()->mapToGlobal(QPoint(0, 0)).x();
  const int width = dialog->frameGeometry().left() - controlLeft - 10;
  if (width >= 10) setOuterColumn0(frame, width);
}

void CCognWindowLayout::restore(CSpektrumRahmen& frame, QWidget* mainWindow) {
  if (!saved) return;
  saved = false;
  if (mainWindow && !wasMaximised) {
    mainWindow->showNormal();
    QApplication::processEvents();
  }
  // Comes after the window is back to normal size, because the right pane is computed from the
  // current splitter total.
  setOuterColumn0(frame, outerColumn0);
  frame.getSkala()->m_nHiddenSize = scaleHidden;
  if (scaleSize > 0) {
    frame.setSplitterSize(2, 1, scaleSize);
    frame.recalcSplitterLayout(2);
  }
  frame.showPane(CSpektrumRahmen::paneRegelung, controlShown);
  frame.showPane(CSpektrumRahmen::paneSkala, scaleShown);
  frame.showPane(CSpektrumRahmen::paneKlav, bottomShown);
}

void showCognKeyboardRow(CSpektrumRahmen& frame, bool on) {
  if (!on) {
    frame.showPane(CSpektrumRahmen::paneSkala, false);
    return;
  }
  // A header of 85 gives 75; without a notation pane the result is -10, raised to 1.
  const int width = std::max(1, (frame.getNoten() ? frame.getNoten()->calcStaffHeaderWidth() : 0) - 10);
  if (frame.paneSize(CSpektrumRahmen::paneSkala) == width) return;
  frame.showPane(CSpektrumRahmen::paneSkala, false);
  frame.getSkala()->m_nHiddenSize = width;
  frame.showPane(CSpektrumRahmen::paneSkala, true);
}
