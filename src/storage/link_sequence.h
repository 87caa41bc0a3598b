#pragma once

#include "storage/region.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

// One entry of an edit list: a counted reference to a region.
class RegionLink {
public:
    explicit RegionLink(RegionRef region) : region_(std::move(region)), length_(region_->length()) {}
    Region* region() const { return region_.get(); }
    int64_t length() const { return length_; }

private:
    RegionRef region_;
    int64_t length_; // linked regions are complete and never change length
};

// The ordered links of an edit list, kept in a randomised balanced tree whose
// nodes know the frames below them, so finding the link at a frame position
// costs O(log links) however long the sound and however many edits made it.
// Iterators stay valid until their own link is erased, as in a list.
class LinkSequence {
    struct Node;

public:
    class iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = RegionLink;
        using difference_type = std::ptrdiff_t;
        using pointer = RegionLink*;
        using reference = RegionLink&;

        iterator() = default;
        RegionLink& operator*() const { return node_->link; }
        RegionLink* operator->() const { return &node_->link; }
        iterator& operator++()
        {
            node_ = successor(node_);
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        iterator& operator--()
        {
            node_ = node_ ? predecessor(node_) : sequence_->last();
            return *this;
        }
        bool operator==(const iterator& other) const { return node_ == other.node_; }

    private:
        friend class LinkSequence;
        iterator(const LinkSequence* sequence, Node* node) : sequence_(sequence), node_(node) {}
        const LinkSequence* sequence_ = nullptr;
        Node* node_ = nullptr;
    };
    using const_iterator = iterator;

    LinkSequence() = default;
    LinkSequence(const LinkSequence& other);
    LinkSequence& operator=(const LinkSequence& other);
    LinkSequence(LinkSequence&& other) noexcept;
    LinkSequence& operator=(LinkSequence&& other) noexcept;
    ~LinkSequence() { clear(); }

    iterator begin() const { return {this, first()}; }
    iterator end() const { return {this, nullptr}; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int64_t frames() const { return root_ ? root_->frames : 0; }

    // The link holding frame position and the frame where it starts; past
    // the last frame, end() and frames().
    std::pair<iterator, int64_t> locate(int64_t position) const;
    // Inserts before `before` (end() appends); returns the new link.
    iterator insert(iterator before, RegionLink link);
    // Returns the link after the erased one.
    iterator erase(iterator link);
    void clear();

private:
    struct Node {
        RegionLink link;
        uint32_t priority;
        Node* parent = nullptr;
        Node* left = nullptr;
        Node* right = nullptr;
        int64_t frames = 0; // of this link and everything below it
    };

    static Node* successor(Node* node);
    static Node* predecessor(Node* node);
    static int64_t framesOf(const Node* node) { return node ? node->frames : 0; }
    static void recount(Node* node) { node->frames = node->link.length() + framesOf(node->left) + framesOf(node->right); }
    static void destroy(Node* node);
    Node* first() const;
    Node* last() const;
    void recountUpFrom(Node* node);
    void rotateUp(Node* node);
    void replaceChild(Node* parent, Node* child, Node* replacement);
    uint32_t nextPriority();

    Node* root_ = nullptr;
    size_t size_ = 0;
    uint32_t seed_ = 0x9e3779b9u;
};
