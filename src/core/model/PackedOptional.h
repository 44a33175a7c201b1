/*
 * Packs an optional into the space of one T by reserving the value that Missing()() returns as the
 * mark for none. Construction, assignment and reset() from nothing write that mark, and
 * has_value() tests for it, so no separate flag exists to keep in step. Conversions to and from
 * std::optional translate between the mark and nullopt.
 */
#pragma once

#include <optional>
#include <utility>

namespace varomel {

// An optional value that takes no more room than the value: one value it can never hold
// (`Missing()`) stands for "none". Used where a million of them are kept, with the parts of
// std::optional's interface that their readers use.
template <class T, class Missing>
class PackedOptional {
public:
    constexpr PackedOptional() noexcept : value_(Missing()()) {}
    constexpr PackedOptional(std::nullopt_t) noexcept : PackedOptional() {}
    constexpr PackedOptional(const T& value) noexcept : value_(value) {}
    constexpr PackedOptional(const std::optional<T>& value) noexcept : value_(value ? *value : Missing()()) {}

    constexpr PackedOptional& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }
    constexpr PackedOptional& operator=(const T& value) noexcept {
        value_ = value;
        return *this;
    }
    constexpr PackedOptional& operator=(const std::optional<T>& value) noexcept {
        value_ = value ? *value : Missing()();
        return *this;
    }

    // With a Missing that yields -1, a stored 7 counts as present, while a stored -1 reads as none
    // even when it was assigned as an ordinary value.
    constexpr bool has_value() const noexcept { return !(value_ == Missing()()); }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    // Unchecked: an empty object gives the reserved value itself here, whereas value() throws.
    constexpr const T& operator*() const noexcept { return value_; }
    constexpr const T* operator->() const noexcept { return &value_; }
    constexpr const T& value() const {
        if (!has_value()) throw std::bad_optional_access();
        return value_;
    }
    template <class U>
    constexpr T value_or(U&& fallback) const {
        return has_value() ? value_ : static_cast<T>(std::forward<U>(fallback));
    }
    constexpr void reset() noexcept { value_ = Missing()(); }
    constexpr T& emplace(const T& value) noexcept { return value_ = value; }

    constexpr operator std::optional<T>() const { return has_value() ? std::optional<T>(value_) : std::nullopt; }

    // Two empty objects both hold the mark, so comparing the raw values also makes none equal
    // none.
    friend constexpr bool operator==(const PackedOptional& a, const PackedOptional& b) noexcept { return a.value_ == b.value_; }
    friend constexpr bool operator==(const PackedOptional& a, const std::optional<T>& b) noexcept {
        return a == PackedOptional(b);
    }
    // Without the presence test, an empty object would equal the reserved value passed as a plain
    // T.
    friend constexpr bool operator==(const PackedOptional& a, const T& b) noexcept { return a.has_value() && a.value_ == b; }
    friend constexpr bool operator==(const PackedOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }

private:
    T value_;
};

}  // namespace varomel
