#pragma once

// What the main frame needs of a spectrum window's button strip for the
// context-menu command "Umschaltfenster automatisch ein-/ausblenden": the
// strip that last opened its context menu registers itself and the frame
// toggles and checks its option. The strip lives in the views, above the
// shell, so the frame sees it only through this interface.
class CButtonStripToggle {
 public:
  virtual ~CButtonStripToggle() = default;
  virtual bool autoShow() const = 0;
  virtual void setAutoShow(bool on) = 0;
};
