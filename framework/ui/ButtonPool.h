#pragma once
#include "framework/GdiTypes.h"
#include "framework/ui/GdiTools.h"
#include "platform/NotifyTarget.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class CToolTipCtrl;

// Sent (not posted) to the owner when a click on a pool button completes:
// wParam the command id, lParam the pool.
constexpr unsigned WM_BUTTON_POOL_CLICK = WM_APP + 3;

struct CButtonPoolButton {
  int bitmapNumber;  // column of the symbol in the strip
  int id;            // command id, > 0
  int x, y;          // top-left in the owner's client area
  QString text;      // prompt, '\n', tooltip
  bool visible = true;
  int state = 0;     // 0 normal, 1 down, 2 disabled
};

// A row of small image buttons that a self-painting window draws and feeds
// with its mouse events. The strip holds every symbol in three rows: normal,
// pressed and disabled. User-interface thread only.
class CButtonPool {
 public:
  CButtonPool() = default;
  virtual ~CButtonPool();
  CButtonPool(const CButtonPool&) = delete;
  CButtonPool& operator=(const CButtonPool&) = delete;

  // The strip is copied from `strip`, or built from the PNG file when strip
  // is null. Clicks go to `notify`, or to the owner when it is a notify
  // target itself (null: to nobody).
  void init(QWidget* owner, CToolTipCtrl* tooltips, QWidget* statusWindow, int buttonWidth,
            int buttonHeight, const QImage* strip, const QString& pngFile, int symbolWidth,
            int symbolHeight, CNotifyTarget* notify = nullptr);
  void addButton(int bitmapNumber, int id, int x, int y, const QString& text);
  void setButtonPos(int id, int x, int y);
  void showButton(int id, bool visible);
  // Nothing is repainted.
  void setButtonState(int id, int state);
  int getButInd(int id) const;
  // The id of the first visible button there, -1 when none.
  int getButtonAt(int x, int y) const;
  int getPressedId() const;
  // Null paints at once through the owner.
  void draw(CDC* dc);

  bool OnLButtonDown(Qt::KeyboardModifiers flags, int x, int y);
  bool OnLButtonUp(Qt::KeyboardModifiers flags, int x, int y);
  bool OnMouseMove(Qt::KeyboardModifiers flags, int x, int y);
  bool OnCancelMode();

  // The strip from a PNG of symbols: normal symbols in its first row,
  // disabled ones in its second.
  static QImage createButtonStrip(const QString& pngFile, int buttonWidth, int buttonHeight,
                                  int symbolWidth, int symbolHeight);

  bool isInitialised() const { return m_initialised; }
  const QImage* getStrip() const { return m_strip.get(); }
  const std::vector<CButtonPoolButton>& buttons() const { return m_buttons; }
  bool hasCapture() const { return m_captured; }
  bool hasPressedLook() const { return m_pressedLook; }

 private:
  CRect buttonRect(const CButtonPoolButton& b) const;
  void addToolTip(const CButtonPoolButton& b);
  void removeToolTip(const CButtonPoolButton& b);
  int buttonIndexAt(int x, int y) const;
  void repaintNow();
  void capture(bool on);

  bool m_initialised = false;
  QPointer<QWidget> m_owner;
  CNotifyTarget* m_notify = nullptr;
  CToolTipCtrl* m_tooltips = nullptr;
  QPointer<QWidget> m_statusWindow;
  int m_buttonWidth = 0;
  int m_buttonHeight = 0;
  std::unique_ptr<QImage> m_strip;
  std::vector<CButtonPoolButton> m_buttons;
  int m_pressed = -1;
  bool m_pressable = false;
  bool m_pressedLook = false;
  bool m_captured = false;
};
