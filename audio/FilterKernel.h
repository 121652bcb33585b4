#pragma once
#include <cstdint>
#include <vector>

// The kernel of the mask and morphology filters: rows of equal length and
// the position of element (0, 0) relative to the filtered point.
class CFilterKernel {
 public:
  // The 1 x 1 table [1.0], origins 0.
  CFilterKernel();

  // Removes border rows and columns that hold only 0.0 (never the last
  // one), moving the origins with the removed leading ones.
  void trim();

  std::vector<std::vector<double>>& rows() { return m_rows; }
  const std::vector<std::vector<double>>& rows() const { return m_rows; }
  double getValue() const { return m_value; }
  void setValue(double v) { m_value = v; }
  int getRowOrigin() const { return m_rowOrigin; }
  int getColumnOrigin() const { return m_columnOrigin; }
  void setOrigin(int row, int column) {
    m_rowOrigin = row;
    m_columnOrigin = column;
  }

 private:
  std::vector<std::vector<double>> m_rows;
  double m_value = 1.0;
  int32_t m_rowOrigin = 0;
  int32_t m_columnOrigin = 0;
};
