#include "core/operations/ItemFailure.h"

#include "core/localization/L10n.h"

#include <new>

namespace varomel {

std::string ItemFailure::message() const {
    if (auto* own = errorAs<Error>()) return own->message();
    // The library's own exceptions name themselves in words no user should be shown.
    if (errorAs<std::bad_alloc>()) return L("There was not enough memory.");
    if (auto* other = errorAs<std::exception>()) return other->what();
    return {};
}

}  // namespace varomel
