#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>

namespace varomel {

// The name of a listing's item: its bytes as the file system gave them, always followed by a zero
// byte (so that it can be handed to the system as it is).
//
// A name either owns its bytes or lies in storage its listing keeps: a folder of a million names
// then holds them side by side in a few blocks instead of a million allocations of their own. A
// name of the second kind is made only by the listing that keeps the storage (`FileItem` keeps it
// alive with its folder); copying or moving a name on its own always gives one that owns its bytes,
// so a name taken out of its item never outlives what it points into.
class ItemName {
public:
    ItemName() noexcept = default;
    ItemName(const char* text) { assign(std::string_view(text)); }
    ItemName(std::string_view text) { assign(text); }
    ItemName(const std::string& text) { assign(std::string_view(text)); }
    ItemName(const ItemName& other) { assign(other.view()); }
    ItemName(ItemName&& other) noexcept { take(other); }
    ~ItemName() { release(); }

    ItemName& operator=(const ItemName& other) {
        if (this != &other) replace(other.view());
        return *this;
    }
    ItemName& operator=(ItemName&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ItemName& operator=(std::string_view text) {
        replace(text);
        return *this;
    }
    ItemName& operator=(const std::string& text) { return *this = std::string_view(text); }
    ItemName& operator=(const char* text) { return *this = std::string_view(text); }

    // Makes this the name whose `size` bytes at `data`, followed by a zero byte, stay where they are
    // for as long as the name is used. Set in place: moving it would give it bytes of its own.
    void keep(const char* data, std::uint32_t size) noexcept {
        release();
        data_ = data;
        size_ = size;
    }
    // Copies and moves for the item that keeps the storage: a kept name stays in it, an owned
    // name is copied or moved as usual.
    static ItemName sharing(const ItemName& other) { return other.owned_ ? ItemName(other) : ItemName(other.data_, other.size_, Kept{}); }
    static ItemName sharing(ItemName&& other) noexcept {
        return other.owned_ ? ItemName(std::move(other)) : ItemName(other.data_, other.size_, Kept{});
    }
    void share(const ItemName& other) {
        if (other.owned_) *this = other;
        else keep(other.data_, other.size_);
    }
    void share(ItemName&& other) noexcept {
        if (other.owned_) *this = std::move(other);
        else keep(other.data_, other.size_);
    }
    // Gives the name bytes of its own, before the storage it lies in may go.
    void own() {
        if (isKept()) assign(view());
    }
    // Whether the bytes lie in storage the name does not own.
    bool isKept() const noexcept { return !owned_ && size_ > 0; }

    const char* data() const noexcept { return data_; }
    const char* c_str() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t length() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    char operator[](std::size_t at) const noexcept { return data_[at]; }
    char front() const noexcept { return data_[0]; }
    char back() const noexcept { return data_[size_ - 1]; }
    const char* begin() const noexcept { return data_; }
    const char* end() const noexcept { return data_ + size_; }

    std::string_view view() const noexcept { return {data_, size_}; }
    std::string str() const { return std::string(data_, size_); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    std::size_t find(char c, std::size_t from = 0) const noexcept { return view().find(c, from); }
    std::size_t find(std::string_view text, std::size_t from = 0) const noexcept { return view().find(text, from); }
    std::size_t rfind(char c, std::size_t from = std::string_view::npos) const noexcept { return view().rfind(c, from); }
    std::string substr(std::size_t from, std::size_t count = std::string_view::npos) const {
        return std::string(view().substr(from, count));
    }
    bool starts_with(std::string_view text) const noexcept { return view().starts_with(text); }
    bool ends_with(std::string_view text) const noexcept { return view().ends_with(text); }
    int compare(std::string_view text) const noexcept { return view().compare(text); }

    friend bool operator==(const ItemName& a, const ItemName& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const ItemName& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const ItemName& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const ItemName& a, const char* b) noexcept { return a.view() == b; }
    friend std::strong_ordering operator<=>(const ItemName& a, const ItemName& b) noexcept { return a.view() <=> b.view(); }
    friend std::strong_ordering operator<=>(const ItemName& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const ItemName& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const ItemName& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::string operator+(const std::string& a, const ItemName& b) { return a + b.str(); }
    friend std::string operator+(const char* a, const ItemName& b) { return a + b.str(); }
    friend std::string operator+(const ItemName& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const ItemName& a, const char* b) { return a.str() + b; }

    friend std::filesystem::path operator/(const std::filesystem::path& folder, const ItemName& name) {
        return folder / std::string_view(name.view());
    }
    friend std::ostream& operator<<(std::ostream& out, const ItemName& name);

private:
    struct Kept {};
    ItemName(const char* data, std::uint32_t size, Kept) noexcept : data_(data), size_(size) {}
    void assign(std::string_view text);
    void replace(std::string_view text);
    void release() noexcept;
    void take(ItemName& other);

    const char* data_ = "";
    std::uint32_t size_ = 0;
    bool owned_ = false;
};

}  // namespace varomel

template <>
struct std::hash<varomel::ItemName> {
    size_t operator()(const varomel::ItemName& name) const noexcept { return std::hash<std::string_view>{}(name.view()); }
};
