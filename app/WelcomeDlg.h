#pragma once
#include "framework/ui/BaseDialog.h"

class CRahmen;

// "Willkommen": four ways to begin; the result says which.
class CWelcomeDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CWelcomeDlg(QWidget* parent = nullptr);
  int m_bDontShow = 0;
};

// "Wave-Datei öffnen": 1000 new spectrum project, 1001 new wave pool.
class COpenWaveDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit COpenWaveDlg(QWidget* parent = nullptr);
};

// "Neues Fenster": a new window was opened maximised over the previous one.
class CNewWindowDlg : public CBaseDialog {
  Q_OBJECT
 public:
  explicit CNewWindowDlg(QWidget* parent = nullptr);
  int m_bDontShow = 0;
};

// "Info": a heading and a read-only text in a fixed-width font.
class CInfoTextDlg : public CBaseDialog {
  Q_OBJECT
 public:
  CInfoTextDlg(const QString& heading, const QString& text, QWidget* parent = nullptr);
};

// Shows the welcome dialog over the frame, stores its check box in the
// options and returns its result.
int runWelcome(CRahmen& frame);
