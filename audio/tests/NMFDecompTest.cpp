/*
 * Checks the non-negative factorisation of V into W times H, then the matrix, SVD and
 * vector-printing helpers declared with it. The factorisation tests follow the order that
 * CNMFDecomp requires: init takes V and both start matrices, iterate1 improves them one step at a
 * time, and getCost, getW, getWH and getH read the result. Random inputs come from a seeded
 * generator, so a failure can be repeated.
 */
#include "audio/NMFDecomp.h"
#include "framework/NumericHelpers.h"
#include "platform/MessageService.h"

#include <gtest/gtest.h>

namespace {

CNMFMatrix randomMatrix(int rows, int columns) {
  CNMFMatrix m(rows, columns);
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) m(i, j) = random01();
  return m;
}

}  // namespace

TEST(NMFDecompTest, InitNormalisesWAndKeepsTheProduct) {
  seedRandom(3);
  CNMFMatrix V = randomMatrix(6, 5), W0 = randomMatrix(6, 2) * 3.0, H0 = randomMatrix(2, 5);
  V(0, 0) = 0.0;
  W0(1, 1) = 0.0;
  CNMFDecomp nmf;
  nmf.init(V, W0, H0);
  for (int r = 0; r < 2; ++r) EXPECT_NEAR(nmf.getW().col(r).norm(), 1.0, 1e-12);
  CNMFMatrix W0floored = W0;
  floorMatrix(W0floored, 1e-12);
  // The zero became the floor before the column was normalised.
  EXPECT_DOUBLE_EQ(nmf.getW()(1, 1), 1e-12 / W0floored.col(1).norm());
  // Normalising a column of W must not change the product, so the norm divided out of that column
  // has to be multiplied into the matching row of H.
  EXPECT_LT((nmf.getWH() - W0floored * H0).norm(), 1e-12);
  CNMFMatrix H;
  nmf.getH(H);
  EXPECT_EQ(H.rows(), 2);
  EXPECT_EQ(H.cols(), 5);
}

TEST(NMFDecompTest, CostNeverRises) {
  seedRandom(5);
  // A rank-3 matrix plus a little noise, factorised from random starts.
  const CNMFMatrix V = randomMatrix(40, 3) * randomMatrix(3, 30) + 0.01 * randomMatrix(40, 30);
  CNMFDecomp nmf;
  nmf.init(V, randomMatrix(40, 3), randomMatrix(3, 30));
  double cost = nmf.getCost();
  const double first = cost;
  for (int it = 0; it < 200; ++it) {
    nmf.iterate1();
    const double c = nmf.getCost();
    // The relative slack of 1e-12 only absorbs rounding. The assertion stops at the first step
    // where the cost rises and prints its number.
    ASSERT_LE(c, cost * (1.0 + 1e-12)) << it;
    cost = c;
  }
  EXPECT_LT(cost, first * 0.01);
  // This bound holds after iterate1, not right after init: init floors first and divides by the
  // column norm afterwards, so an entry can start below 1e-12.
  EXPECT_GE(nmf.getW().minCoeff(), 1e-12);
}

TEST(NMFDecompTest, MisuseIsFatal) {
  CNMFDecomp nmf;
  // EXPECT_EXIT runs the statement in a child process, so the exit ends only the child and nmf
  // stays uninitialised here for the next checks.
  EXPECT_EXIT(nmf.iterate1(), testing::ExitedWithCode(1), "CNMFDecomp::iterate1 - not init");
  CNMFMatrix H;
  EXPECT_EXIT(nmf.getH(H), testing::ExitedWithCode(1), "CNMFDecomp::getH - not init");
  EXPECT_EXIT(nmf.init(CNMFMatrix::Ones(3, 4), CNMFMatrix::Ones(3, 2), CNMFMatrix::Ones(2, 3)),
              testing::ExitedWithCode(1), "CNMFDecomp::init - Invalid matrix dimensions");
  // These shapes do fit together (0x4 from 0x2 times 2x4), so it is the empty dimension alone that
  // is refused.
  EXPECT_EXIT(nmf.init(CNMFMatrix(0, 4), CNMFMatrix(0, 2), CNMFMatrix::Ones(2, 4)),
              testing::ExitedWithCode(1), "Invalid matrix dimensions");
}

TEST(NMFDecompTest, MatrixHelpers) {
  CNMFMatrix A(2, 3), B(3, 2), C(1, 1);
  A << 1, 2, 3, 4, 5, 6;
  B << 1, 0, 0, 1, 1, 1;
  multiplyMatrices(C, A, B);
  CNMFMatrix expected(2, 2);
  // First row: 1+3 and 2+3; second row: 4+6 and 5+6. C began as 1x1, so the target is resized to
  // fit.
  expected << 4, 5, 10, 11;
  EXPECT_EQ(C, expected);
  CNMFMatrix D = C;
  multiplyMatrices(D, A, A);  // inner sizes differ: nothing happens
  EXPECT_EQ(D, C);
  EXPECT_EQ(transposeMatrix(A)(2, 1), 6);
  CNMFMatrix F(1, 3);
  F << -1, 0, 2;
  floorMatrix(F, 0.5);
  EXPECT_EQ(F, (CNMFMatrix(1, 3) << 0.5, 0.5, 2).finished());
}

TEST(NMFDecompTest, SvdSolvesBothShapes) {
  seedRandom(9);
  for (auto [rows, columns] : {std::pair{5, 3}, {3, 5}}) {
    const CNMFMatrix A = randomMatrix(rows, columns);
    CNMFMatrix U, V;
    CNMFVector S;
    svdDecompose(A, U, S, V);
    // The product only fits if U and V have as many columns as S has values, three for either
    // shape.
    EXPECT_LT((U * S.asDiagonal() * V.transpose() - A).norm(), 1e-12);
    for (int j = 1; j < S.size(); ++j) EXPECT_GE(S[j - 1], S[j]);
    // Least squares (tall) or minimum norm (wide) solution of A x = b.
    const CNMFVector b = randomMatrix(rows, 1).col(0);
    CNMFVector x;
    svdSolve(U, S, V, b, 1e-12, x);
    ASSERT_EQ(x.size(), columns);
    const CNMFVector reference = Eigen::MatrixXd(A).completeOrthogonalDecomposition().solve(b);
    EXPECT_LT((x - reference).norm(), 1e-9);
    CNMFVector wrong;
    // A right-hand side with one row too many leaves the result empty.
    svdSolve(U, S, V, CNMFVector::Ones(rows + 1), 1e-12, wrong);
    EXPECT_EQ(wrong.size(), 0);
  }
}

TEST(NMFDecompTest, PrintVectorShowsItsValues) {
  EXPECT_EQ(printVectorText({}), "Vector: Dim = 0");
  EXPECT_EQ(printVectorText({1.0, -0.25, 2.0 / 3.0}), "Vector: Dim = 3\n\n(1.000, -0.250, 0.667)");
  ScriptedMessageService boxes;
  // Declared after boxes and therefore destroyed before it, so the service outlives the scope that
  // refers to it.
  ScopedMessageService scope(boxes);
  printVector({0.5});
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Vector: Dim = 1\n\n(0.500)");
}
