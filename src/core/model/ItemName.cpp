/*
 * Manages the bytes behind a name, either owned on the heap or lying in storage kept elsewhere;
 * `owned_` alone decides whether release() frees them.
 */
#include "core/model/ItemName.h"

#include <ostream>
#include <stdexcept>

namespace varomel {

// Overwrites the fields without freeing anything, so the name must own no bytes beforehand.
void ItemName::assign(std::string_view text) {
    if (text.empty()) {
        data_ = "";
        size_ = 0;
        owned_ = false;
        return;
    }
    if (text.size() > UINT32_MAX) throw std::length_error("name too long");
    char* bytes = new char[text.size() + 1];
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    data_ = bytes;
    size_ = static_cast<std::uint32_t>(text.size());
    owned_ = true;
}

void ItemName::replace(std::string_view text) {
    // The text may lie in this very name.
    ItemName fresh(text);
    release();
    take(fresh);
}

void ItemName::release() noexcept {
    if (owned_) delete[] data_;
    data_ = "";
    size_ = 0;
    owned_ = false;
}

// A kept name is copied, since its storage may go first; an owned one hands over its buffer and is
// left empty.
void ItemName::take(ItemName& other) {
    if (!other.owned_) {
        assign(other.view());
        return;
    }
    data_ = std::exchange(other.data_, "");
    size_ = std::exchange(other.size_, 0);
    owned_ = std::exchange(other.owned_, false);
}

std::ostream& operator<<(std::ostream& out, const ItemName& name) { return out << name.view(); }

}  // namespace varomel
