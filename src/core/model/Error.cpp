#include "core/model/Error.h"

#include "core/localization/L10n.h"

#include <cerrno>
#include <cstring>

namespace varomel {

const char* Error::what() const noexcept {
    try {
        what_ = message();
    } catch (...) {
        what_ = "error";
    }
    return what_.c_str();
}

std::string SystemError::message() const {
    return L("Couldn’t read “%@”: %@.", lastPathComponent(path_.native()), systemErrorText(code_));
}

bool SystemError::isPermissionDenied() const { return isPermissionDeniedCode(code_); }

bool isPermissionDeniedCode(int code) { return code == EACCES || code == EPERM; }

namespace {

bool systemErrorDenied(const std::exception& error) {
    auto* sys = dynamic_cast<const std::system_error*>(&error);
    if (!sys) return false;
    const auto& code = sys->code();
    return (code.category() == std::generic_category() || code.category() == std::system_category()) &&
           isPermissionDeniedCode(code.value());
}

}  // namespace

bool isPermissionDenied(const std::exception& error) {
    if (auto* own = dynamic_cast<const Error*>(&error)) return own->isPermissionDenied();
    if (systemErrorDenied(error)) return true;
    // Only a system error underneath counts: the wrapped cause says why the outer one happened.
    if (auto* nested = dynamic_cast<const std::nested_exception*>(&error); nested && nested->nested_ptr()) {
        try {
            std::rethrow_exception(nested->nested_ptr());
        } catch (const Error&) {
            return false;
        } catch (const std::exception& inner) {
            return systemErrorDenied(inner);
        } catch (...) {
        }
    }
    return false;
}

bool isPermissionDenied(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return isPermissionDenied(e);
    } catch (...) {
        return false;
    }
}

std::string systemErrorText(int code) {
    // A FUSE volume whose driver is gone (a stick pulled out, a mount ended under it) answers
    // with a network term that tells the user nothing.
    if (code == ENOTCONN || code == ECONNABORTED)
        return L("the volume is no longer connected (it may have been unplugged or unmounted)");
    char buf[256];
    // GNU strerror_r returns a pointer that may or may not be buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return text ? std::string(text) : std::string("Unknown error ") + std::to_string(code);
}

std::string lastPathComponent(const std::string& path) {
    std::string p = path;
    while (!p.empty() && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace varomel
