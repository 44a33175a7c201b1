#include "app/pane/PaneDrop.h"

#include "core/paths/PathTools.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace varomel::app::PaneDrop {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The folder as one path: "." and ".." taken out, no trailing "/" (except the root itself).
std::string standardized(const Path& path) {
    std::string text = path.lexically_normal().native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text.empty() ? "/" : text;
}

bool sameVolume(const std::vector<Path>& files, const Path& destination) {
    const auto into = PathTools::resolvedIdentity(destination);
    return std::all_of(files.begin(), files.end(), [&](const Path& file) {
        const auto item = PathTools::linkIdentity(file);
        if (!item || !into) return !item && !into;
        return item->device == into->device;
    });
}

}  // namespace

std::vector<Path> filesFromUriList(std::string_view list) {
    std::vector<Path> files;
    while (!list.empty()) {
        const size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#' || !startsWithNoCase(line, "file://")) continue;
        line.remove_prefix(7);
        const size_t slash = line.find('/');
        if (slash == std::string_view::npos) continue;
        const std::string_view host = line.substr(0, slash);
        if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) continue;
        std::string_view encoded = line.substr(slash);
        // A query or fragment has no place in a file URL's path.
        if (encoded.find_first_of("?#") != std::string_view::npos) continue;
        auto path = percentDecoded(encoded);
        if (!path || path->find('\0') != std::string::npos) continue;
        files.emplace_back(*path);
    }
    return files;
}

std::string uriListFor(const std::vector<Path>& files) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const auto& file : files) {
        out += "file://";
        for (unsigned char c : file.native()) {
            const bool plain = std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
            if (plain && c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        out += "\r\n";
    }
    return out;
}

Operation operation(const std::vector<Path>& files, const Path& destination, Intent intent, bool allowsCopy,
                    bool allowsMove) {
    switch (intent) {
    case Intent::copy: return allowsCopy ? Operation::copy : Operation::refuse;
    case Intent::move: return allowsMove ? Operation::move : Operation::refuse;
    case Intent::none: break;
    }
    if (sameVolume(files, destination) && allowsMove) return Operation::move;
    return allowsCopy ? Operation::copy : Operation::refuse;
}

Operation validate(const std::vector<Path>& files, const Path& destination, Intent intent, bool allowsCopy,
                   bool allowsMove) {
    if (files.empty()) return Operation::refuse;
    const std::string into = standardized(destination);
    for (const auto& file : files)
        if (standardized(file) == into) return Operation::refuse;
    const bool allThere = std::all_of(files.begin(), files.end(),
                                      [&](const Path& file) { return standardized(Path(standardized(file)).parent_path()) == into; });
    if (allThere) return Operation::refuse;
    return operation(files, destination, intent, allowsCopy, allowsMove);
}

}  // namespace varomel::app::PaneDrop
