#include <utility>
#include <vector>

#include "pellum/pellum.h"

namespace pellum {
namespace {

PellumNode copy_without_children(const PellumNode& node) {
  PellumNode copy;
  copy.kind = node.kind;
  copy.text = node.text;
  copy.alt = node.alt;
  copy.url = node.url;
  return copy;
}

bool has_grandchildren(const PellumNode& node) {
  for (const PellumNode& child : node.children) {
    if (!child.children.empty()) return true;
  }
  return false;
}

}  // namespace

PellumNode PellumNode::make_text(std::string text) {
  PellumNode node;
  node.kind = PellumNodeKind::Text;
  node.text = std::move(text);
  return node;
}

PellumNode PellumNode::make_code(std::string text) {
  PellumNode node;
  node.kind = PellumNodeKind::Code;
  node.text = std::move(text);
  return node;
}

PellumNode PellumNode::make_image(std::string alt, std::string url) {
  PellumNode node;
  node.kind = PellumNodeKind::Image;
  node.alt = std::move(alt);
  node.url = std::move(url);
  return node;
}

PellumNode PellumNode::make_link(std::string alt, std::string text, std::string url) {
  PellumNode node;
  node.kind = PellumNodeKind::Link;
  node.alt = std::move(alt);
  node.text = std::move(text);
  node.url = std::move(url);
  return node;
}

PellumNode PellumNode::make_span(PellumNodeKind kind, std::vector<PellumNode> children) {
  PellumNode node;
  node.kind = kind;
  node.children = std::move(children);
  return node;
}

// Copies level by level with a work list, so the depth of the tree never reaches the call stack.
PellumNode::PellumNode(const PellumNode& other) : kind(other.kind), text(other.text), alt(other.alt), url(other.url) {
  std::vector<std::pair<const PellumNode*, PellumNode*>> work{{&other, this}};
  while (!work.empty()) {
    const auto [from, to] = work.back();
    work.pop_back();
    to->children.reserve(from->children.size());
    for (const PellumNode& child : from->children) to->children.push_back(copy_without_children(child));
    // `to->children` is complete now, so pointers into it stay valid.
    for (std::size_t i = 0; i < from->children.size(); ++i) {
      if (!from->children[i].children.empty()) work.emplace_back(&from->children[i], &to->children[i]);
    }
  }
}

PellumNode& PellumNode::operator=(const PellumNode& other) {
  // Copy first: `other` may live inside this very tree.
  if (this != &other) *this = PellumNode(other);
  return *this;
}

// A deep tree would make the default destructor recurse once per level. Detaching every
// grandchild onto a work list first leaves each node with leaf children only when it dies.
PellumNode::~PellumNode() {
  if (!has_grandchildren(*this)) return;
  std::vector<PellumNode> pending = std::move(children);
  while (!pending.empty()) {
    PellumNode node = std::move(pending.back());
    pending.pop_back();
    for (PellumNode& child : node.children) {
      if (!child.children.empty()) pending.push_back(std::move(child));
    }
  }
}

}  // namespace pellum
