#pragma once

#include "core/model/FileItem.h"

#include <cstdint>
#include <memory>
#include <optional>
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
    // Appends the collation part of a text, ended by its marker (the only zero byte in it).
    void appendCollationKey(std::string_view text, std::string& out);
    // The collation part alone, ended by its marker (for texts such as kind descriptions).
    std::string collationKey(std::string_view text);
    // The exact part of a name's key when it differs from the name's own bytes (a name not in its
    // canonical form); none for nearly every name.
    std::optional<std::string> canonicalForm(std::string_view name);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The name keys of one listing, made once when the listing arrives, so that sorting the same items
// again (another column, the other direction, a filter) compares bytes only. Index i belongs to
// item i of the listing the keys were made from. Large listings are keyed on several threads, and
// their ASCII names without the collator (the same bytes, from a table learnt of it).
//
// A name's key is its collation part followed by its exact part; the exact part is the name's own
// bytes for every name already in canonical form, so only the collation part is kept, with the
// few names that differ beside it. Of the collation part, the first sixteen bytes are kept once,
// as the prefix that most comparisons end at, and only the rest beside it: a million names cost a
// few dozen bytes each.
class SortKeys {
public:
    SortKeys() = default;
    explicit SortKeys(const std::vector<FileItem>& items);  // in the interface language
    SortKeys(const std::vector<FileItem>& items, const std::string& language);

    std::size_t size() const { return prefixes_.size(); }
    // The collation part of item `index`'s key, with its end marker.
    std::string collationKey(std::size_t index) const;
    // The exact part of item `index`'s key; `items` is the listing the keys were made from.
    std::string_view exactPart(std::size_t index, const std::vector<FileItem>& items) const;
    // The whole key of item `index`, as NameCollator::appendNameKey makes it.
    std::string nameKey(std::size_t index, const std::vector<FileItem>& items) const;
    // Compares the keys of items `a` and `b` after their prefixes compared equal: the collation
    // parts then agree in their first sixteen bytes, or are equal when shorter (their end marker,
    // the only zero byte in them, stands at the same place), so what follows decides.
    int compareNames(std::uint32_t a, std::uint32_t b, const std::vector<FileItem>& items) const {
        if (int c = collationRest(a).compare(collationRest(b)); c != 0) return c;
        return exactPart(a, items).compare(exactPart(b, items));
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
    // The collation part beyond its first sixteen bytes; empty when it is no longer.
    std::string_view collationRest(std::size_t index) const {
        const std::string& block = blocks_[index >> kBlockBits];
        const std::uint32_t begin = (index & kBlockMask) == 0 ? 0 : ends_[index - 1];
        return std::string_view(block).substr(begin, ends_[index] - begin);
    }

    // Keys are kept in blocks of this many items, so that an offset within its block fits 32 bits
    // and the blocks can be shared out among threads.
    static constexpr unsigned kBlockBits = 13;
    static constexpr std::size_t kBlockMask = (std::size_t(1) << kBlockBits) - 1;

    std::vector<std::string> blocks_;
    std::vector<std::uint32_t> ends_;  // the end of each collation part's rest within its block
    std::vector<Prefix> prefixes_;
    std::vector<std::pair<std::uint32_t, std::string>> canonical_;  // by index: exact parts that differ from the name
};

}  // namespace varomel
