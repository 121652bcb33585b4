#pragma once
#include <Eigen/Dense>

#include <string>
#include <vector>

#include "audio/ResizeMatrix.h"

// Dense double matrices and vectors of the factorisation and its helpers.
using CNMFMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using CNMFVector = Eigen::VectorXd;

// Non-negative matrix factorisation V ~ W H (m x n = m x k times k x n) by
// multiplicative updates for the Euclidean distance. Every entry is kept at
// or above a floor of 1e-12 and every column of W at unit length.
class CNMFDecomp {
 public:
  static constexpr double floorValue = 1e-12;

  // Copies and floors V, W0 and H0 and normalises W. Dimensions that do
  // not fit (or are 0) are fatal.
  void init(const CNMFMatrix& V, const CNMFMatrix& W0, const CNMFMatrix& H0);
  // One update of H, then of W, then the normalisation. Fatal before init.
  void iterate1();
  // Fatal before init.
  void getH(CNMFMatrix& H) const;

  bool isInitialized() const { return m_init != 0; }
  const CNMFMatrix& getW() const { return m_W; }
  const CNMFMatrix& getWH() const { return m_WH; }
  // The squared Euclidean distance between V and W H.
  double getCost() const;

 private:
  int m_init = 0;
  int m_rows = 0, m_columns = 0, m_rank = 0;
  CNMFMatrix m_V, m_W, m_H, m_WH;
  CNMFMatrix m_VHt, m_WHHt, m_WtV, m_WtWH;
};

// C = A B; nothing happens for an empty factor or unequal inner sizes.
void multiplyMatrices(CNMFMatrix& C, const CNMFMatrix& A, const CNMFMatrix& B);
CNMFMatrix transposeMatrix(const CNMFMatrix& A);
// Raises every entry below the floor to it.
void floorMatrix(CNMFMatrix& A, double floor);
// A = U diag(S) V^T, S descending, U of the rows of A and V of its columns
// (both with min(rows, columns) columns).
void svdDecompose(const CNMFMatrix& A, CNMFMatrix& U, CNMFVector& S, CNMFMatrix& V);
// x = sum over j of ((U_j . b) / S_j) V_j, stopped at the first singular
// value at or below tolerance; x is empty when the sizes do not fit.
void svdSolve(const CNMFMatrix& U, const CNMFVector& S, const CNMFMatrix& V, const CNMFVector& b,
              double tolerance, CNMFVector& x);
// The text printVector shows: "Vector: Dim = n" and the values.
std::string printVectorText(const std::vector<double>& v);
// Shows printVectorText in a message box.
void printVector(const std::vector<double>& v);
