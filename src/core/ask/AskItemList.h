#pragma once

#include "core/model/FlatPath.h"
#include "core/model/Path.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

namespace varomel {

// The paths of items as Ask sees them: a pane's items, and the items a plan and its steps act on,
// picked from those. A list picked from another shares its paths and holds only their positions,
// so that a plan over a pane of many items, made again at every keystroke, copies no path. Its
// items never change once made; copies are cheap and compare by value.
class AskItemList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = FlatPath;
        using difference_type = std::ptrdiff_t;
        using pointer = const FlatPath*;
        using reference = const FlatPath&;

        const_iterator() = default;
        const_iterator(const AskItemList* list, std::size_t index) : list_(list), index_(index) {}
        reference operator*() const { return (*list_)[index_]; }
        pointer operator->() const { return &(*list_)[index_]; }
        reference operator[](difference_type n) const { return (*list_)[index_ + n]; }
        const_iterator& operator++() { return ++index_, *this; }
        const_iterator operator++(int) { auto old = *this; ++index_; return old; }
        const_iterator& operator--() { return --index_, *this; }
        const_iterator operator--(int) { auto old = *this; --index_; return old; }
        const_iterator& operator+=(difference_type n) { return index_ += n, *this; }
        const_iterator& operator-=(difference_type n) { return index_ -= n, *this; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        const AskItemList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = FlatPath;
    using size_type = std::size_t;

    AskItemList() = default;
    AskItemList(std::vector<FlatPath> items) : all_(std::make_shared<const std::vector<FlatPath>>(std::move(items))) {}
    AskItemList(const std::vector<Path>& items) : AskItemList(std::vector<FlatPath>(items.begin(), items.end())) {}
    AskItemList(std::initializer_list<Path> items) : AskItemList(std::vector<FlatPath>(items.begin(), items.end())) {}

    // The items at `positions` of this list, in that order, sharing this list's paths.
    AskItemList picked(std::vector<std::uint32_t> positions) const;

    std::size_t size() const { return picks_ ? picks_->size() : all_ ? all_->size() : 0; }
    bool empty() const { return size() == 0; }
    const FlatPath& operator[](std::size_t index) const { return (*all_)[origin(index)]; }
    const FlatPath& front() const { return (*this)[0]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // The items as paths, made afresh: for the places that hand them on to an operation.
    std::vector<Path> paths() const { return std::vector<Path>(begin(), end()); }
    operator std::vector<Path>() const { return paths(); }

    // Where item `index` stands among the paths this list shares with the lists picked alike, and
    // which those paths are: what is read of an item can be kept by that place once for them all.
    std::size_t origin(std::size_t index) const { return picks_ ? (*picks_)[index] : index; }
    const std::shared_ptr<const std::vector<FlatPath>>& origins() const { return all_; }

    // Whether both are the same items drawn the same way from the same paths (then they are
    // equal without a look at a path).
    bool sharesItemsWith(const AskItemList& other) const {
        return all_ == other.all_ && (picks_ == other.picks_ || (!picks_ && !other.picks_));
    }

    friend bool operator==(const AskItemList& a, const AskItemList& b);
    friend bool operator==(const AskItemList& a, const std::vector<Path>& b);

private:
    std::shared_ptr<const std::vector<FlatPath>> all_;
    std::shared_ptr<const std::vector<std::uint32_t>> picks_;  // none: every path, in order
};

}  // namespace varomel
