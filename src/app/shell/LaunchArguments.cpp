/*
 * Sorts the command line into options and folders to open. Both functions take the same full list,
 * with the program's name first, and both treat the first "--" after the name as the end of the
 * options.
 */
#include "app/shell/LaunchArguments.h"

#include "core/paths/FileUri.h"

#include <algorithm>
#include <cctype>

namespace varomel::app::LaunchArguments {

namespace {

// Only the text is lowered, so the prefix must be given in lower case.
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

std::vector<std::string> options(const std::vector<std::string>& arguments) {
    // The search starts after the program's name; an empty list has none to skip. Without a "--"
    // all arguments are returned.
    const auto end = std::find(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end(), "--");
    return {arguments.begin(), end};
}

std::vector<Path> paths(const std::vector<std::string>& arguments) {
    std::vector<Path> out;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& a = arguments[i];
        if (!optionsEnded) {
            if (a == "--") {
                optionsEnded = true;
                continue;
            }
            // The reference a still names the option after the step, so the check for "-" below
            // drops the option while its value is passed over.
            if (a == "--layout-direction") ++i;  // its value is no folder
            // The folder after a test mode receives its report, and is not opened.
            if ((a == "--self-test" || a == "--showcase") && i + 1 < arguments.size() && arguments[i + 1].rfind("--", 0) != 0) ++i;
            if (a.empty() || a[0] == '-') continue;
        }
        if (a.empty()) continue;
        // Tested before isUri() because "file:/tmp" has no "://" and would pass for a plain path.
        // A URI that toPath() cannot turn into a path is dropped.
        if (startsWithNoCase(a, "file:/")) {
            if (auto path = FileUri::toPath(a)) out.push_back(std::move(*path));
        } else if (!isUri(a)) {
            out.emplace_back(a);
        }
    }
    return out;
}

}  // namespace varomel::app::LaunchArguments
