/*
 * Approximates a matrix V by the product of two smaller matrices W and H and offers linear algebra
 * helpers beside it. init sets the starting factors, and each iterate1 then improves H first and W
 * second. m_WH holds the current product for the updates and for getCost, so it has to follow
 * every change of a factor.
 */
#include "audio/NMFDecomp.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>

#include "framework/Error.h"
#include "platform/MessageService.h"

namespace {

// Divides each column of W by its length and multiplies the row of H by it.
void normalise(CNMFMatrix& W, CNMFMatrix& H) {
  // Scaling column and row inversely leaves the product W H as it was: a column (3, 4) has length
  // 5 and becomes (0.6, 0.8), while its row grows fivefold.
  for (int r = 0; r < W.cols(); ++r) {
    const double s = W.col(r).norm();
    W.col(r) /= s;
    H.row(r) *= s;
  }
}

}  // namespace

void CNMFDecomp::init(const CNMFMatrix& V, const CNMFMatrix& W0, const CNMFMatrix& H0) {
  // Cleared first, so that the object does not count as ready until all checks and copies are
  // done.
  m_init = 0;
  const int m = static_cast<int>(V.rows()), n = static_cast<int>(V.cols());
  const int k = static_cast<int>(W0.cols());
  if (m <= 0 || n <= 0 || k <= 0 || W0.rows() != m || H0.rows() != k || H0.cols() != n)
    fatalError("CNMFDecomp::init - Invalid matrix dimensions");
  m_rows = m;
  m_columns = n;
  m_rank = k;
  m_V = V;
  m_W = W0;
  m_H = H0;
  // Zeros would stay zero under multiplicative updates and could make a divisor zero.
  floorMatrix(m_V, floorValue);
  floorMatrix(m_W, floorValue);
  floorMatrix(m_H, floorValue);
  normalise(m_W, m_H);
  m_WH = m_W * m_H;
  m_VHt.resize(m, k);
  m_WHHt.resize(m, k);
  m_WtV.resize(k, n);
  m_WtWH.resize(k, n);
  m_init = 1;
}

void CNMFDecomp::iterate1() {
  if (!m_init) fatalError("CNMFDecomp::iterate1 - not init");
  m_WtV.noalias() = m_W.transpose() * m_V;
  m_WtWH.noalias() = m_W.transpose() * m_WH;
  m_H = m_H.cwiseProduct(m_WtV).cwiseQuotient(m_WtWH);
  floorMatrix(m_H, floorValue);
  // The update of W needs the product with the new H, not the old one.
  m_WH.noalias() = m_W * m_H;

  m_VHt.noalias() = m_V * m_H.transpose();
  m_WHHt.noalias() = m_WH * m_H.transpose();
  m_W = m_W.cwiseProduct(m_VHt).cwiseQuotient(m_WHHt);
  floorMatrix(m_W, floorValue);
  m_WH.noalias() = m_W * m_H;

  // m_WH stays valid, since this does not change the product.
  normalise(m_W, m_H);
}

void CNMFDecomp::getH(CNMFMatrix& H) const {
  if (!m_init) fatalError("CNMFDecomp::getH - not init");
  H = m_H;
}

double CNMFDecomp::getCost() const { return (m_V - m_WH).squaredNorm(); }

void multiplyMatrices(CNMFMatrix& C, const CNMFMatrix& A, const CNMFMatrix& B) {
  if (A.size() == 0 || B.size() == 0 || A.cols() != B.rows()) return;
  // Eigen evaluates the product into a temporary first, so C may be A or B.
  C = A * B;
}

CNMFMatrix transposeMatrix(const CNMFMatrix& A) { return A.transpose(); }

void floorMatrix(CNMFMatrix& A, double floor) { A = A.cwiseMax(floor); }

void svdDecompose(const CNMFMatrix& A, CNMFMatrix& U, CNMFVector& S, CNMFMatrix& V) {
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(Eigen::MatrixXd(A), Eigen::ComputeThinU | Eigen::ComputeThinV);
  U = svd.matrixU();
  S = svd.singularValues();
  V = svd.matrixV();
}

void svdSolve(const CNMFMatrix& U, const CNMFVector& S, const CNMFMatrix& V, const CNMFVector& b,
              double tolerance, CNMFVector& x) {
  const Eigen::Index r = std::min(U.rows(), V.rows());
  if (U.cols() != r || S.size() != r || V.cols() != r || b.size() != U.rows()) {
    x.resize(0);
    return;
  }
  x = CNMFVector::Zero(V.rows());
  // S must be descending, because the first value at or below tolerance ends the sum. With S = (4,
  // 2, 0) and tolerance 0.001 two terms are added, and nothing is divided by 0.
  for (Eigen::Index j = 0; j < r && S[j] > tolerance; ++j)
    x += (U.col(j).dot(b) / S[j]) * V.col(j);
}

std::string printVectorText(const std::vector<double>& v) {
  std::string text = fmt::sprintf("Vector: Dim = %d", static_cast<int>(v.size()));
  if (v.empty()) return text;
  text += "\n\n(";
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) text += ", ";
    text += fmt::sprintf("%.3f", v[i]);
  }
  return text + ")";
}

void printVector(const std::vector<double>& v) { AfxMessageBox(printVectorText(v)); }
