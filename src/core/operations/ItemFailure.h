#pragma once

#include "model/Error.h"

#include <memory>
#include <string>
#include <type_traits>

namespace varomel {

// One item that an operation could not deal with, and why. The error is shared, not copied, so
// that a report can be handed between threads cheaply; inspect its case with dynamic_cast.
struct ItemFailure {
    ItemFailure(Path url, std::shared_ptr<const Error> error) : url(std::move(url)), error(std::move(error)) {}
    template <typename E, typename = std::enable_if_t<std::is_base_of_v<Error, std::decay_t<E>>>>
    ItemFailure(Path url, E&& error)
        : url(std::move(url)), error(std::make_shared<const std::decay_t<E>>(std::forward<E>(error))) {}

    Path url;
    std::shared_ptr<const Error> error;

    // The sentence to show for this failure.
    std::string message() const { return error ? error->message() : std::string(); }
};

}  // namespace varomel
