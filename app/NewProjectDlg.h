#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/BaseDialog.h"

#include <QPixmap>

#include <functional>

class CAssistCtrl;

// "Neues Projekt (Assistent)": which script the assistant runs and whether
// in express mode. The lower two scripts can be folded away ("Mehr v");
// the fold is remembered in the int the caller hands in.
class CNewProjectAssistDlg : public CBaseDialog {
  Q_OBJECT
 public:
  // collapsedFlag must outlive the dialog; background makes a client-sized
  // picture (unset: plain colour).
  CNewProjectAssistDlg(CAssistCtrl* controller, int* collapsedFlag,
                       std::function<QPixmap(int, int)> background = {}, QWidget* parent = nullptr);

  int m_script = 0;
  int m_express = 0;
  int collapseDelta() const { return m_collapseDelta; }
  int collapsed() const { return m_collapsed; }
  void setCollapsed(int flag);

  static constexpr COLORREF bkColor = 0xFBF3EB;
  static constexpr COLORREF blue = 0xC04020;
  static constexpr COLORREF red = 0x2000C0;

 protected:
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void initDialog();
  void onClicked(int id);

  CAssistCtrl* m_controller;
  int* m_collapsedFlag;
  std::function<QPixmap(int, int)> m_makeBackground;
  QPixmap m_background;
  int m_collapseDelta = 0;
  int m_collapsed = 0;
  bool m_initialised = false;
};

// "Assistent schließen": confirms closing the step window; the check box
// switches the question off (the caller stores it on OK only).
class CCloseAssistDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CCloseAssistDlg(QWidget* parent = nullptr);
  int m_dontShowAgain = 0;
};
