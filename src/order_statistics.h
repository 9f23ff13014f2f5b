#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace qtm_detail {

// Treap of the observed values: a search tree on the keys, a max-heap on random priorities. Equal
// keys share one node with a multiplicity, and every node knows the number of values in its
// subtree, so order statistics and ranks take expected O(log distinct values).
//
// The priorities come from a per-tree xorshift64* generator with a fixed seed, so the same values
// inserted in the same order always give the same shape.
class OrderStatisticTree {
 public:
  static constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15ULL;

  struct Node {
    double key;
    std::int32_t priority;
    std::int32_t multiplicity;
    std::int32_t size;
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;
  };

  std::unique_ptr<Node> root;
  std::uint64_t rng_state = kSeed;

  using Link = std::unique_ptr<Node> Node::*;

  OrderStatisticTree() = default;
  OrderStatisticTree(OrderStatisticTree&& other) noexcept
      : root(std::move(other.root)), rng_state(other.rng_state) {}
  OrderStatisticTree& operator=(OrderStatisticTree&& other) noexcept {
    if (this != &other) {
      clear();
      root = std::move(other.root);
      rng_state = other.rng_state;
    }
    return *this;
  }
  OrderStatisticTree(const OrderStatisticTree&) = delete;
  OrderStatisticTree& operator=(const OrderStatisticTree&) = delete;
  ~OrderStatisticTree() { clear(); }

  void add(double x) { root = insert(std::move(root), x); }

  // Number of values inserted, counting multiplicities.
  std::int32_t total() const { return root ? root->size : 0; }

  // Inserts x below `node` and returns the new root of that subtree. A NaN key compares unordered
  // and goes right; equal priorities never rotate.
  std::unique_ptr<Node> insert(std::unique_ptr<Node> node, double x) {
    if (!node) {
      return std::unique_ptr<Node>(new Node{x, draw_priority(), 1, 1, nullptr, nullptr});
    }
    if (x == node->key) {
      ++node->multiplicity;
      recalc(node.get());
      return node;
    }
    // x < key goes left; x > key, or an unordered NaN, goes right
    const Link side = x < node->key ? &Node::left : &Node::right;
    node.get()->*side = insert(std::move(node.get()->*side), x);
    if ((node.get()->*side)->priority > node->priority) return rotate_up(std::move(node), side);
    recalc(node.get());
    return node;
  }

  // size = own multiplicity + the sizes of the existing children.
  static void recalc(Node* node) {
    if (!node) return;
    node->size =
        node->multiplicity + subtree_size(node->left.get()) + subtree_size(node->right.get());
  }

  // The k-th smallest value (0-based, counting multiplicities); requires 0 <= k < total().
  double select(std::int32_t k) const {
    const Node* node = root.get();
    for (;;) {
      const std::int32_t left = subtree_size(node->left.get());
      if (k < left) {
        node = node->left.get();
      } else if (k < left + node->multiplicity) {
        return node->key;
      } else {
        k -= left + node->multiplicity;
        node = node->right.get();
      }
    }
  }

  // Number of inserted values strictly below v.
  std::int32_t count_less(double v) const {
    std::int32_t total_below = 0;
    for (const Node* node = root.get(); node;) {
      if (node->key < v) {
        total_below += subtree_size(node->left.get()) + node->multiplicity;
        node = node->right.get();
      } else {
        node = node->left.get();
      }
    }
    return total_below;
  }

  // How many times v was inserted (0 when it never was).
  std::int32_t multiplicity_of(double v) const {
    for (const Node* node = root.get(); node;) {
      if (node->key > v) {
        node = node->left.get();
      } else if (node->key < v) {
        node = node->right.get();
      } else {
        return node->multiplicity;
      }
    }
    return 0;
  }

  // Frees every node, children before their parent, with an explicit stack instead of recursion
  // so that no shape of tree can exhaust the call stack.
  void clear() {
    if (!root) return;
    std::vector<std::unique_ptr<Node>> pending;
    pending.push_back(std::move(root));
    while (!pending.empty()) {
      Node* top = pending.back().get();
      if (top->left) {
        std::unique_ptr<Node> child = std::move(top->left);
        pending.push_back(std::move(child));
      } else if (top->right) {
        std::unique_ptr<Node> child = std::move(top->right);
        pending.push_back(std::move(child));
      } else {
        pending.pop_back();
      }
    }
  }

 private:
  static std::int32_t subtree_size(const Node* node) { return node ? node->size : 0; }

  // xorshift64*: s ^= s >> 12, s ^= s << 25, s ^= s >> 27; the priority is the top 31 bits of
  // s * 0x2545F4914F6CDD1D, so it is never negative.
  std::int32_t draw_priority() {
    rng_state ^= rng_state >> 12;
    rng_state ^= rng_state << 25;
    rng_state ^= rng_state >> 27;
    return static_cast<std::int32_t>((rng_state * 0x2545F4914F6CDD1DULL) >> 33);
  }

  // The child on `side` rises above `node`: the child's subtree facing `node` becomes node's
  // `side` subtree, and `node` becomes the child's child on the other side.
  static std::unique_ptr<Node> rotate_up(std::unique_ptr<Node> node, Link side) {
    const Link other = side == &Node::left ? &Node::right : &Node::left;
    std::unique_ptr<Node> child = std::move(node.get()->*side);
    node.get()->*side = std::move(child.get()->*other);
    recalc(node.get());
    child.get()->*other = std::move(node);
    recalc(child.get());
    return child;
  }
};

}  // namespace qtm_detail
