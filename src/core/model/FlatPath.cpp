#include "core/model/FlatPath.h"

namespace varomel {

namespace {

// Two different byte strings name the same path only through a run of separators.
bool hasDoubledSeparator(const std::string& bytes) { return bytes.find("//") != std::string::npos; }

}  // namespace

Path FlatPath::filename() const {
    const auto slash = bytes_.rfind('/');
    return slash == std::string::npos ? Path(bytes_) : Path(bytes_.substr(slash + 1));
}

bool operator==(const FlatPath& a, const FlatPath& b) {
    if (a.bytes_ == b.bytes_) return true;
    if (!hasDoubledSeparator(a.bytes_) && !hasDoubledSeparator(b.bytes_)) return false;
    return a.path().compare(b.bytes_) == 0;
}

bool operator==(const FlatPath& a, const Path& b) noexcept {
    if (a.bytes_ == b.native()) return true;
    if (!hasDoubledSeparator(a.bytes_) && !hasDoubledSeparator(b.native())) return false;
    return b.compare(a.bytes_) == 0;
}

}  // namespace varomel
