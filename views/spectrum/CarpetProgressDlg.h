#pragma once
#include "framework/BackgrWork.h"

#include <QImage>

class CBackgrWorkDlg;

// The state the carpet progress dialog's hook keeps for one computation:
// the collapse distances measured at its start and the collapsed state,
// read from and written back to the main frame's remembered flag.
struct CCarpetDlgState {
  int dx = 0;
  int dy = 0;
  int collapsed = 1;
  // 1 collapsed, 0 expanded; null: a flag of the dialog's own.
  int* remembered = nullptr;
  // The picture of control 1000; loaded by the hook when null.
  QImage picture;
};

// Builds dialog 193 "Tonteppich erkennen" into the progress dialog: the
// picture area, heading, link and explanations above the standard progress
// controls, with the close check box.
void buildCarpetProgressDlg(CBackgrWorkDlg* dlg);

// The progress dialog's hook (data: CCarpetDlgState): 0 initialised,
// 1 paint, 2 link clicked, 3 closing.
void carpetProgressDlgHook(CBackgrWorkDlg* dlg, int event, intptr_t param, void* data);

// Collapses (or expands) the dialog by dx to the right and dy below.
void resizeCarpetProgressDlg(CBackgrWorkDlg* dlg, int dx, int dy, int collapse);

// "ImageCarpet.png" of the program's "Images" folder.
QImage carpetProgressPicture();
