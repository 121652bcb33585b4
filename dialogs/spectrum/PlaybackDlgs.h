#pragma once
#include "framework/ui/BaseDialog.h"

// 486 "Mausmarkierungslinie fixieren": the hint before the mouse marking
// line is fixed; OK fixes it.
class CFixMarkLineDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CFixMarkLineDlg(QWidget* parent = nullptr);
  // "diese Meldung nicht mehr anzeigen"
  bool m_bDontShow = false;
};
