/*
 * Builds a hint with two lines of text, a check box and a button row; its one result is the flag
 * the check box sets.
 */
#include "dialogs/spectrum/PlaybackDlgs.h"

#include "dialogs/spectrum/DlgSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QDialogButtonBox>
#include <QVBoxLayout>

using namespace spectrumdlg;

CFixMarkLineDlg::CFixMarkLineDlg(QWidget* parent) : CBaseDialog(parent) {
  setWindowTitle("Mausmarkierungslinie fixieren");
  setProperty("helpId", 486);
  auto* v = new QVBoxLayout(this);
  v->addWidget(text(10000, "Die Mausmarkierungslinie wird fixiert."));
  v->addWidget(text(10001, "Lösen erneut über Taste F (gedrückt halten) + Klick linke Maustaste."));
  auto* check = named(new QCheckBox("diese Meldung nicht mehr anzeigen"), 1000);
  // The flag follows the box at once, so it holds however the dialog is closed.
  connect(check, &QCheckBox::toggled, this, [this](bool on) { m_bDontShow = on; });
  v->addWidget(check);
  v->addWidget(buttonRow(this));
}
