#pragma once

#include "core/model/Error.h"

#include <exception>
#include <string>
#include <type_traits>

namespace varomel {

// One item that an operation could not deal with, and why. The error keeps its own type, so an
// engine can record whatever it caught (`catch (...) { … std::current_exception() … }`) and a
// caller can still ask for the case it cares about with errorAs<T>().
struct ItemFailure {
    ItemFailure(Path url, std::exception_ptr error) : url(std::move(url)), error(std::move(error)) {}
    template <typename E, typename = std::enable_if_t<std::is_base_of_v<std::exception, std::decay_t<E>>>>
    ItemFailure(Path url, E&& error) : url(std::move(url)), error(std::make_exception_ptr(std::forward<E>(error))) {}

    Path url;
    std::exception_ptr error;

    // The sentence to show: our own errors' localised message, else the exception's text.
    std::string message() const;
    bool isPermissionDenied() const { return varomel::isPermissionDenied(error); }

    // The error as type T, or nullptr when it is of another type.
    template <typename T>
    const T* errorAs() const {
        if (!error) return nullptr;
        try {
            std::rethrow_exception(error);
        } catch (const T& e) {
            return &e;  // the exception object lives as long as `error` holds it
        } catch (...) {
            return nullptr;
        }
    }
};

}  // namespace varomel
