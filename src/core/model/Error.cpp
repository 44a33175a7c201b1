#include "model/Error.h"

#include "localization/L10n.h"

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

std::string systemErrorText(int code) {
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
