#pragma once

#include "core/model/FileItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varomel {

// Turns names and other texts into byte strings whose plain comparison is the order of names:
// the collation key of the interface language (letter case ignored, digit runs by value), then,
// for ties, the exact code points of the canonical (NFC) form. Bytes that are not UTF-8 take part
// as they are, so such names sort and never compare equal to another name. Not shareable between
// threads: each thread makes its own.
class NameCollator {
public:
    NameCollator();  // in the interface language
    explicit NameCollator(const std::string& language);
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    // Appends the key of a name: collation part, its end marker, exact part.
    void appendNameKey(std::string_view name, std::string& out);
    // The collation part alone, ended by its marker (for texts such as kind descriptions).
    std::string collationKey(std::string_view text);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The name keys of one listing, made once when the listing arrives, so that sorting the same items
// again (another column, the other direction, a filter) compares bytes only. Index i belongs to
// item i of the listing the keys were made from. Large listings are keyed on several threads.
class SortKeys {
public:
    SortKeys() = default;
    explicit SortKeys(const std::vector<FileItem>& items);  // in the interface language
    SortKeys(const std::vector<FileItem>& items, const std::string& language);

    std::size_t size() const { return prefixes_.size(); }
    std::string_view nameKey(std::size_t index) const {
        return std::string_view(buffer_).substr(offsets_[index], offsets_[index + 1] - offsets_[index]);
    }
    // The first sixteen bytes of the name key as two numbers: most comparisons end here, without
    // a look at the key itself (names of a folder often share their first letters).
    struct Prefix {
        std::uint64_t high, low;
        bool operator==(const Prefix&) const = default;
        bool operator<(const Prefix& other) const { return high != other.high ? high < other.high : low < other.low; }
    };
    const Prefix& namePrefix(std::size_t index) const { return prefixes_[index]; }

private:
    std::string buffer_;
    std::vector<std::size_t> offsets_;  // size() + 1 entries
    std::vector<Prefix> prefixes_;
};

}  // namespace varomel
