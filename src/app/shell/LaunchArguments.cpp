#include "app/shell/LaunchArguments.h"

#include <cctype>
#include <optional>

namespace varomel::app::LaunchArguments {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// "scheme://…": a URI. A plain name may hold a colon too ("notes:draft"), so the slashes count.
bool isUri(const std::string& argument) {
    auto colon = argument.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = argument[i];
        bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                  (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::optional<Path> pathOfFileUri(const std::string& uri) {
    if (!startsWithNoCase(uri, "file:/")) return std::nullopt;
    std::string rest = uri.substr(5);
    if (rest.rfind("//", 0) == 0) {  // an authority: only this machine's
        auto slash = rest.find('/', 2);
        if (slash == std::string::npos) return std::nullopt;
        const std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest = rest.substr(slash);
    }
    // A query or fragment is no part of a file's path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string bytes;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            bytes += rest[i];
            continue;
        }
        if (i + 2 >= rest.size()) return std::nullopt;
        int high = hexValue(rest[i + 1]), low = hexValue(rest[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    return Path(bytes);
}

std::vector<Path> paths(const std::vector<std::string>& arguments) {
    std::vector<Path> out;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& a = arguments[i];
        if (a == "--layout-direction") ++i;  // its value is no folder
        if (a.empty() || a[0] == '-') continue;
        if (startsWithNoCase(a, "file:/")) {
            if (auto path = pathOfFileUri(a)) out.push_back(std::move(*path));
        } else if (!isUri(a)) {
            out.emplace_back(a);
        }
    }
    return out;
}

}  // namespace varomel::app::LaunchArguments
