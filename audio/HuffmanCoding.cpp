/*
 * Builds a prefix code by repeatedly merging the two least probable subtrees, encodes by climbing
 * from a symbol's leaf to the root and decodes by descending from the root. Either init or
 * loadInit must run first. Both leave a tree owned through root, while leaves merely points into
 * it, one entry per symbol. createEncodeTab is an optional step that caches the codes until the
 * tree is replaced. Saving and loading share one traversal, serializeNode, so that the two
 * directions cannot drift apart.
 */
#include "audio/HuffmanCoding.h"

#include "framework/Error.h"
#include "platform/Archive.h"

#include <algorithm>
#include <map>

namespace {

// Damaged stored data ends here in an exception the caller can handle, while misuse of the class
// goes to fatalError.
[[noreturn]] void refuseHuffman(const char* what) {
  throw CArchiveException(CArchiveException::badFormat, what);
}

}  // namespace

CHuffmanCoding::~CHuffmanCoding() { reset(); }

// Without recursion, so that no tree depth can exhaust the stack.
void CHuffmanCoding::deleteTree(CHuffmanTreeNode* node) {
  std::vector<CHuffmanTreeNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    CHuffmanTreeNode* n = stack.back();
    stack.pop_back();
    // The children are read before the node is deleted, since its child pointers are gone
    // afterwards.
    for (CHuffmanTreeNode* c : n->child)
      if (c) stack.push_back(c);
    delete n;
  }
}

// The leaf pointers and cached codes belong to the old tree and must go with it. With
// encodeTableBuilt false, encode climbs the tree again until the next createEncodeTab.
void CHuffmanCoding::reset() {
  deleteTree(root);
  root = nullptr;
  numSymbols = 0;
  leaves.clear();
  encodeTableBuilt = false;
  codes.clear();
  decodeTableBuilt = false;
  decodeTable.clear();
}

void CHuffmanCoding::init(const std::vector<double>& probabilities) {
  if (probabilities.size() < 2) fatalError("CHuffmanCoding::init - Invalid vector size");
  // The negated comparison also refuses NaN, which would upset the ordering of the queue below.
  for (double p : probabilities)
    if (!(p > 0.0)) fatalError("CHuffmanCoding::init - Invalid probability value");
  reset();
  numSymbols = static_cast<int32_t>(probabilities.size());
  leaves.resize(probabilities.size());
  // Equal keys keep their insertion order: a new entry goes after its equals.
  std::multimap<double, CHuffmanTreeNode*> queue;
  for (int i = 0; i < numSymbols; ++i) {
    auto* leaf = new CHuffmanTreeNode;
    leaf->data.symbol = i;
    leaf->data.probability = probabilities[i];
    leaves[i] = leaf;
    queue.emplace(probabilities[i], leaf);
  }
  // Each round replaces the two smallest entries by their parent. Probabilities 0.5, 0.25, 0.25
  // first join symbols 1 and 2 into a node of 0.5, which queues behind symbol 0; the second round
  // joins these two, giving the codes 0, 10 and 11.
  while (queue.size() > 1) {
    CHuffmanTreeNode* a = queue.begin()->second;
    queue.erase(queue.begin());
    CHuffmanTreeNode* b = queue.begin()->second;
    queue.erase(queue.begin());
    auto* node = new CHuffmanTreeNode;
    node->data.probability = b->data.probability + a->data.probability;
    node->data.height = std::max(a->data.height, b->data.height) + 1;
    // The shallower subtree gets bit 0, and at equal height the one taken from the queue first.
    // Another choice here would yield different codes for the same probabilities.
    const bool aFirst = a->data.height <= b->data.height;
    node->child[0] = aFirst ? a : b;
    node->child[1] = aFirst ? b : a;
    a->parent = node;
    b->parent = node;
    queue.emplace(node->data.probability, node);
  }
  // The last entry left is the root. Its parent stays null, which is what stops the climb in
  // appendCode.
  root = queue.begin()->second;
}

// Climbing yields the bits last to first, so they are collected and then appended in reverse.
// Needs a symbol in range whose leaf exists; the callers check both.
void CHuffmanCoding::appendCode(int symbol, CBitVector& out) const {
  bool path[64];
  std::vector<bool> longPath;
  int count = 0;
  for (const CHuffmanTreeNode* n = leaves[symbol]; n && n->parent; n = n->parent) {
    const bool bit = n->parent->child[1] == n;
    // The 64 bits nearest the leaf go into the array, and only a longer code spills over: bit k
    // from 64 on sits at longPath[k - 64].
    if (count < 64) path[count] = bit; else longPath.push_back(bit);
    ++count;
  }
  for (int k = count - 1; k >= 0; --k) out.pushBack(k < 64 ? path[k] : longPath[k - 64]);
}

CBitVector CHuffmanCoding::getCode(int symbol) const {
  CBitVector code;
  if (symbol >= 0 && symbol < numSymbols && leaves[symbol]) appendCode(symbol, code);
  return code;
}

void CHuffmanCoding::createEncodeTab() {
  if (!root) fatalError("CHuffmanCoding::createEncodeTab - Not init");
  // A symbol without a leaf keeps an empty code here; encode refuses it by its null leaf before
  // looking at the table.
  codes.assign(numSymbols, CBitVector());
  for (int s = 0; s < numSymbols; ++s)
    if (leaves[s]) appendCode(s, codes[s]);
  encodeTableBuilt = true;
}

bool CHuffmanCoding::encode(const std::vector<int>& symbols, CBitVector& out) {
  if (!root) fatalError("CHuffmanCoding::encode - Not init");
  for (int s : symbols) {
    // A loaded tree need not contain every symbol below numSymbols, so the range check alone is
    // not enough.
    if (s < 0 || s >= numSymbols || !leaves[s]) return false;
    if (encodeTableBuilt) out.append(codes[s]); else appendCode(s, out);
  }
  return true;
}

void CHuffmanCoding::decode(const CBitVector& bits, std::vector<uint16_t>& out) const {
  if (!root) fatalError("CHuffmanCoding::decode - Not init");
  out.clear();
  const std::vector<uint32_t>& words = bits.getWords();
  const int n = bits.getCount();
  const CHuffmanTreeNode* node = root;
  for (int i = 0; i < n; ++i) {
    // Bits are numbered from the least significant end of each 32-bit word: bit 37 is bit 5 of
    // word 1. The root is never a leaf, so there is a child to step to for every bit.
    node = node->child[(words[static_cast<size_t>(i) >> 5] >> (i & 31)) & 1u];
    // Inner nodes have both children, so one null child is enough to recognise a leaf.
    if (!node->child[0]) {
      out.push_back(static_cast<uint16_t>(node->data.symbol));
      node = root;
    }
  }
}

// A leaf is stored as a 1 bit, its symbol and optionally its probability, an inner node as a 0 bit
// followed by both subtrees. The codes 0, 10, 11 for symbols 0 to 2 thus give 0, 1 s0, 0, 1 s1, 1
// s2. When writing, pos merely selects the direction and is not advanced.
void CHuffmanCoding::serializeNode(CHuffmanTreeNode* node, bool withProbabilities,
                                   int symbolBits, CBitVector& bits, int& pos, int maxDepth,
                                   std::vector<CHuffmanTreeNode*>* leaves) {
  // Pre-order with an explicit stack; stage 0 visits a node, 1 and 2 follow
  // after its first and second subtree.
  struct Frame {
    CHuffmanTreeNode* node;
    int stage;
  };
  std::vector<Frame> stack{{node, 0}};
  const bool writing = pos < 0;
  if (!writing && !leaves) fatalError("CHuffmanCoding::serializeNode - No leaf table");
  while (!stack.empty()) {
    Frame& f = stack.back();
    CHuffmanTreeNode* n = f.node;
    if (f.stage == 0) {
      bool leaf;
      if (writing) {
        leaf = n->child[0] == nullptr;
        writeBit(leaf, bits);
      } else {
        if (pos >= bits.getCount()) refuseHuffman("code tree ends early");
        leaf = readBit(bits, pos);
      }
      if (leaf) {
        if (writing) {
          writeBits(n->data.symbol, symbolBits, bits);
          if (withProbabilities) writeDoubleBits(n->data.probability, bits);
        } else {
          // Checked for symbol and probability together, so that neither read below can run past
          // the stored bits.
          if (bits.getCount() - pos < symbolBits + (withProbabilities ? 64 : 0))
            refuseHuffman("code tree ends early");
          const int symbol = readBits(symbolBits, bits, pos);
          if (symbol < 0 || symbol >= static_cast<int>(leaves->size()))
            refuseHuffman("code tree symbol out of range");
          // A table entry already set means an earlier leaf has this symbol; each symbol may have
          // just one code.
          if ((*leaves)[symbol]) refuseHuffman("code tree symbol twice");
          n->data.symbol = symbol;
          n->data.probability = withProbabilities ? readDoubleBits(bits, pos) : 0.0;
          n->data.height = 1;
          (*leaves)[symbol] = n;
        }
        stack.pop_back();
        continue;
      }
      if (!writing) {
        // The stack holds the path from the start node to this one, so its size is the depth the
        // children would get. With maxDepth 1 the start node may branch, but a child that branches
        // makes the size 2 and is refused.
        if (static_cast<int>(stack.size()) > maxDepth) refuseHuffman("code tree too deep");
        for (auto*& c : n->child) {
          c = new CHuffmanTreeNode;
          // Linked to the parent at once, so that loadInit can free the partial tree from its root
          // when a later read throws.
          c->parent = n;
        }
      }
      // Must precede the push, which may move the stack's storage and leave f dangling.
      f.stage = 1;
      stack.push_back({n->child[0], 0});
    } else if (f.stage == 1) {
      f.stage = 2;
      stack.push_back({n->child[1], 0});
    } else {
      // Both subtrees are complete by now, so height and probability of an inner node are
      // recomputed from them instead of being stored.
      if (!writing) {
        n->data.symbol = -1;
        n->data.probability = withProbabilities
                                  ? n->child[1]->data.probability + n->child[0]->data.probability
                                  : 0.0;
        n->data.height = std::max(n->child[0]->data.height, n->child[1]->data.height) + 1;
      }
      stack.pop_back();
    }
  }
}

// The layout is one flag bit for the probabilities, 32 bits of symbol count, then the tree;
// loadInit reads it in the same order.
void CHuffmanCoding::saveInit(CArchive& ar, bool storeProbabilities) {
  if (!root) fatalError("CHuffmanCoding::saveInit - Not init");
  CBitVector bits;
  writeBit(storeProbabilities, bits);
  writeInt32Bits(numSymbols, bits);
  int pos = -1;
  serializeNode(root, storeProbabilities, bitsForSymbols(numSymbols), bits, pos);
  bits.serialize(ar);
}

void CHuffmanCoding::loadInit(CArchive& ar) {
  CBitVector bits;
  bits.serialize(ar);
  // 33 bits are the flag and the symbol count.
  if (bits.getCount() < 33) refuseHuffman("code tree ends early");
  int pos = 0;
  const bool withProbabilities = readBit(bits, pos);
  const int32_t count = readInt32Bits(bits, pos);
  // A stored tree holds a leaf of at least one bit per symbol.
  if (count < 2 || count > bits.getCount()) refuseHuffman("invalid symbol count");
  std::vector<CHuffmanTreeNode*> newLeaves(count, nullptr);
  auto* newRoot = new CHuffmanTreeNode;
  try {
    // decode steps to a child for every bit, so the root has to be an inner node.
    if (bits.getBit(pos)) refuseHuffman("code tree of a single leaf");
    // A tree of at most count leaves is at most count - 1 deep.
    serializeNode(newRoot, withProbabilities, bitsForSymbols(count), bits, pos, count - 1,
                  &newLeaves);
  } catch (...) {
    deleteTree(newRoot);
    throw;
  }
  // The old code is dropped only once the new tree has been read completely; until then a throw
  // leaves this object as it was.
  reset();
  root = newRoot;
  numSymbols = count;
  leaves.swap(newLeaves);
}
