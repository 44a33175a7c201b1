#include "core/operations/ItemFailure.h"

namespace varomel {

std::string ItemFailure::message() const {
    if (auto* own = errorAs<Error>()) return own->message();
    if (auto* other = errorAs<std::exception>()) return other->what();
    return {};
}

}  // namespace varomel
