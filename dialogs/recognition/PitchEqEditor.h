#pragma once
#include "audio/ui/Claviature.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

// The "Tonhöhen-Equalizer" of the page "Profi": a curve of nodes (pitch,
// weight) over the 88 piano keys, edited in place in the record's node
// lists. The left button drags a node, the right one adds a node on a free
// pitch or deletes an inner node; the end nodes (21 and 108) keep their
// pitches. Coordinates are the widget's own.
class CPitchEqEditor : public QWidget {
  Q_OBJECT
 public:
  explicit CPitchEqEditor(QWidget* parent = nullptr);
  ~CPitchEqEditor() override;

  // The lists to edit: equal length, ascending unique pitches from 21 to
  // 108. They stay the caller's.
  void setNodes(std::vector<int32_t>* pitches, std::vector<float>* weights);
  // After a reset of the lists: no hot node, no drag, empty label.
  void reset();

  // A node was moved, added or deleted.
  std::function<void()> onChanged;
  // The value to show in the node label, -1 for none.
  std::function<void(double)> onLabel;
  // The refusal sound; the program's beep unless replaced.
  std::function<void()> beep;

  int xOfPitch(int pitch) const;
  int pitchAt(int x) const;
  int yOfValue(double v) const;
  double valueAt(int y) const;
  bool inCurveArea(QPoint p) const;
  int hotNode() const { return m_nHotNode; }
  bool isDragging() const { return m_bDragging; }
  int keysX() const { return m_nKeysX; }
  int keyWidth() const { return m_nKeyWidth; }
  int curveTop() const { return m_nCurveTop; }
  int curveBase() const { return m_nCurveBase; }

  // The editor as it paints itself.
  QImage render() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void layoutKeys();
  void findHotNode(QPoint p);
  void dragTo(QPoint p);
  void rightClick(QPoint p);
  void changed();
  void showLabel(double v);
  void applyCursor();

  std::vector<int32_t>* m_pitches = nullptr;
  std::vector<float>* m_weights = nullptr;
  mutable CClaviature m_claviature;
  int m_nKeysX = 47;
  int m_nKeysY = 0;
  int m_nKeyWidth = 1;
  int m_nCurveTop = 7;
  int m_nCurveBase = 0;
  static constexpr int m_nDecades = 3;
  int m_nHotNode = -1;
  bool m_bDragging = false;
  int m_nDragDX = 0, m_nDragDY = 0;
  std::vector<int32_t> m_vOtherPitches;
  std::vector<float> m_vOtherWeights;
  double m_dShownValue = -1.0;
  enum { cursorDefault, cursorHand, cursorCross } m_nCursor = cursorDefault;
};
