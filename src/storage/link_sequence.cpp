/*
 * Keeps the edit list as a treap: each node has a random priority, no child outranks its parent,
 * and in-order order is the link order. Each node's frames field holds the total length of its
 * subtree; locate descends by these totals, and every structural change recounts along the changed
 * path. insert hangs the new node as a leaf at its in-order place and rotates it up by priority,
 * while erase rotates the node down to a leaf and cuts it off. Iterators hold node pointers and
 * rotations only relink nodes, so iterators survive changes to other links.
 */
#include "storage/link_sequence.h"

LinkSequence::LinkSequence(const LinkSequence& other)
{
    // Appending each link in order builds a new tree with fresh priorities.
    for (const RegionLink& link : other)
        insert(end(), link);
}

LinkSequence& LinkSequence::operator=(const LinkSequence& other)
{
    // The copy is built before anything is cleared, so if building it throws, this sequence is
    // left as it was.
    if (this != &other) {
        LinkSequence copy(other);
        *this = std::move(copy);
    }
    return *this;
}

LinkSequence::LinkSequence(LinkSequence&& other) noexcept
    : root_(std::exchange(other.root_, nullptr)), size_(std::exchange(other.size_, 0)), seed_(other.seed_)
{
}

LinkSequence& LinkSequence::operator=(LinkSequence&& other) noexcept
{
    if (this != &other) {
        clear();
        root_ = std::exchange(other.root_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

// Each step either rotates the left child up or deletes a node that has no left child and goes on
// with its right one, so no stack or parent pointers are needed.
void LinkSequence::destroy(Node* node)
{
    // Iterative, so a degenerate tree cannot exhaust the stack.
    while (node) {
        if (node->left) {
            Node* left = node->left;
            node->left = left->right;
            left->right = node;
            node = left;
        } else {
            Node* right = node->right;
            delete node;
            node = right;
        }
    }
}

void LinkSequence::clear()
{
    destroy(std::exchange(root_, nullptr));
    size_ = 0;
}

LinkSequence::Node* LinkSequence::first() const
{
    Node* node = root_;
    while (node && node->left)
        node = node->left;
    return node;
}

LinkSequence::Node* LinkSequence::last() const
{
    Node* node = root_;
    while (node && node->right)
        node = node->right;
    return node;
}

LinkSequence::Node* LinkSequence::successor(Node* node)
{
    if (node->right) {
        node = node->right;
        while (node->left)
            node = node->left;
        return node;
    }
    // With no right subtree, the successor is the first ancestor reached from a left child; past
    // the last node it is null, which is end().
    while (node->parent && node->parent->right == node)
        node = node->parent;
    return node->parent;
}

LinkSequence::Node* LinkSequence::predecessor(Node* node)
{
    if (node->left) {
        node = node->left;
        while (node->right)
            node = node->right;
        return node;
    }
    while (node->parent && node->parent->left == node)
        node = node->parent;
    return node->parent;
}

// Negative positions count as 0. With links of 100, 50 and 200 frames, position 120 gives the
// 50-frame link and its start, 100, whatever the tree's shape.
std::pair<LinkSequence::iterator, int64_t> LinkSequence::locate(int64_t position) const
{
    if (position < 0)
        position = 0;
    if (position >= frames())
        return {end(), frames()};
    Node* node = root_;
    int64_t start = 0;
    for (;;) {
        int64_t leftFrames = framesOf(node->left);
        if (position < start + leftFrames) {
            node = node->left;
        } else if (position < start + leftFrames + node->link.length()) {
            return {iterator(this, node), start + leftFrames};
        } else {
            start += leftFrames + node->link.length();
            node = node->right;
        }
    }
}

uint32_t LinkSequence::nextPriority()
{
    // xorshift: cheap, and good enough to keep the tree balanced.
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
}

void LinkSequence::recountUpFrom(Node* node)
{
    for (; node; node = node->parent)
        recount(node);
}

// Points the parent's slot, or the root when parent is null, at replacement and sets replacement's
// parent; child's own pointers are left as they were.
void LinkSequence::replaceChild(Node* parent, Node* child, Node* replacement)
{
    if (replacement)
        replacement->parent = parent;
    if (!parent)
        root_ = replacement;
    else if (parent->left == child)
        parent->left = replacement;
    else
        parent->right = replacement;
}

// Moves node above its parent, keeping the order of links.
void LinkSequence::rotateUp(Node* node)
{
    Node* parent = node->parent;
    replaceChild(parent->parent, parent, node);
    if (parent->left == node) {
        parent->left = node->right;
        if (node->right)
            node->right->parent = parent;
        node->right = parent;
    } else {
        parent->right = node->left;
        if (node->left)
            node->left->parent = parent;
        node->left = parent;
    }
    parent->parent = node;
    // The old parent is recounted first, because node's total now includes it.
    recount(parent);
    recount(node);
}

LinkSequence::iterator LinkSequence::insert(iterator before, RegionLink link)
{
    Node* node = new Node{std::move(link), nextPriority()};
    node->frames = node->link.length();
    Node* next = before.node_;
    // The new node always lands as a leaf: as the root of an empty tree, after the last node for
    // end(), as the left child of `before` when that is free, or else as the right child of
    // before's predecessor, the rightmost node of its left subtree, whose right slot is always
    // empty.
    if (!root_) {
        root_ = node;
    } else if (!next) {
        Node* tail = last();
        tail->right = node;
        node->parent = tail;
    } else if (!next->left) {
        next->left = node;
        node->parent = next;
    } else {
        Node* previous = predecessor(next);
        previous->right = node;
        node->parent = previous;
    }
    // Totals are fixed along the whole path before rotating, since rotateUp recounts only the two
    // nodes it moves.
    recountUpFrom(node->parent);
    while (node->parent && node->parent->priority < node->priority)
        rotateUp(node);
    ++size_;
    return {this, node};
}

LinkSequence::iterator LinkSequence::erase(iterator link)
{
    Node* node = link.node_;
    // The successor is taken before any rotation; rotations keep the in-order order, so it stays
    // the link after this one.
    Node* next = successor(node);
    // Sink the node to a leaf below its higher-priority child, then cut it off.
    while (node->left || node->right) {
        Node* child = !node->right || (node->left && node->left->priority > node->right->priority) ? node->left : node->right;
        rotateUp(child);
    }
    Node* parent = node->parent;
    replaceChild(parent, node, nullptr);
    // Cutting the leaf off shrinks every total above it, so each is recounted up to the root.
    recountUpFrom(parent);
    delete node;
    --size_;
    return {this, next};
}
