#pragma once
#include "audio/BitVector.h"

#include <cstdint>
#include <vector>

class CArchive;

struct CHuffmanNode {
  int32_t symbol = -1;  // -1: inner node
  double probability = 0.0;
  int32_t height = 1;
};

// One node of the code tree: child[0] is reached by bit 0, child[1] by
// bit 1; both null at a leaf. Owned by its parent, the root by the coder.
struct CHuffmanTreeNode {
  CHuffmanTreeNode* parent = nullptr;
  CHuffmanTreeNode* child[2] = {nullptr, nullptr};
  CHuffmanNode data;
};

struct CHuffmanDecodeEntry {
  int32_t symbol = -1;
  int32_t bitCount = 0;
  std::vector<CHuffmanDecodeEntry> next;
};

// A prefix code over the symbols 0..numSymbols-1, built from their
// probabilities; the tie-breaks are part of stored formats. Uninitialised
// until init or loadInit.
class CHuffmanCoding {
 public:
  CHuffmanCoding() = default;
  CHuffmanCoding(const CHuffmanCoding&) = delete;
  CHuffmanCoding& operator=(const CHuffmanCoding&) = delete;
  virtual ~CHuffmanCoding();

  // At least 2 probabilities, each above 0.0; otherwise fatal.
  void init(const std::vector<double>& probabilities);
  // The code of every symbol, used by encode from then on. Fatal before init.
  void createEncodeTab();
  // Appends the code of each symbol; false at the first symbol out of range
  // or absent from a loaded tree (the codes before it stay appended).
  bool encode(const std::vector<int>& symbols, CBitVector& out);
  // Replaces out by the symbols of bits; an incomplete code at the end is
  // dropped. Fatal before init.
  void decode(const CBitVector& bits, std::vector<uint16_t>& out) const;
  // Writes the tree as one bit vector. Fatal before init.
  void saveInit(CArchive& ar, bool storeProbabilities);
  // Replaces the code by a stored one. Damaged data (a symbol count below 2
  // or beyond the stored bits, a symbol out of range or twice, a tree that
  // ends early, is deeper than its symbol count or is a single leaf) throws
  // CArchiveException and keeps the code held before.
  void loadInit(CArchive& ar);

  bool isInit() const { return root != nullptr; }
  int getSymbolCount() const { return numSymbols; }
  // The code of a symbol, by walking up from its leaf (empty when absent).
  CBitVector getCode(int symbol) const;
  const CHuffmanTreeNode* getRoot() const { return root; }

  // Writes (pos < 0) or reads from bit pos the subtree of node in pre-order.
  // Reading throws CArchiveException on damaged data; maxDepth bounds the
  // depth below node and leaves has one entry per symbol.
  static void serializeNode(CHuffmanTreeNode* node, bool withProbabilities, int symbolBits,
                            CBitVector& bits, int& pos, int maxDepth = 0,
                            std::vector<CHuffmanTreeNode*>* leaves = nullptr);

 private:
  void appendCode(int symbol, CBitVector& out) const;
  static void deleteTree(CHuffmanTreeNode* node);
  void reset();

  CHuffmanTreeNode* root = nullptr;
  int32_t numSymbols = 0;
  std::vector<CHuffmanTreeNode*> leaves;
  bool encodeTableBuilt = false;
  std::vector<CBitVector> codes;
  bool decodeTableBuilt = false;
  std::vector<CHuffmanDecodeEntry> decodeTable;
};
