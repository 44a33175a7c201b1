/*
 * Turns a text/uri-list into paths and back, and decides whether a drop copies, moves or is
 * refused. A drop goes through validate(), which compares paths as text and refuses pointless
 * drops, then hands the rest to operation(). That weighs the user's intent against what the source
 * allows, and looks up volumes only when there is no intent. No state is kept between calls.
 */
#include "app/pane/PaneDrop.h"

#include "core/paths/FileUri.h"
#include "core/paths/PathTools.h"

#include <algorithm>

namespace varomel::app::PaneDrop {

namespace {

bool sameVolume(const std::vector<Path>& files, const Path& destination) {
    const auto into = PathTools::resolvedIdentity(destination);
    return std::all_of(files.begin(), files.end(), [&](const Path& file) {
        const auto item = PathTools::linkIdentity(file);
        // Two missing identities count as a match, one missing as a mismatch.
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
        // The list advances before the line is examined, so skipping a line cannot stall the loop;
        // a last line without a newline empties it.
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        // A comment line starts with "#"; a line with a query or fragment names no dropped file.
        if (line.empty() || line.find_first_of("?#") != std::string_view::npos) continue;
        if (auto path = FileUri::toPath(line); path && path->is_absolute()) files.push_back(std::move(*path));
    }
    return files;
}

std::string uriListFor(const std::vector<Path>& files) {
    std::string out;
    for (const auto& file : files) out += FileUri::fromPath(file) + "\r\n";
    return out;
}

Operation operation(const std::vector<Path>& files, const Path& destination, Intent intent, bool allowsCopy,
                    bool allowsMove) {
    switch (intent) {
    case Intent::copy: return allowsCopy ? Operation::copy : Operation::refuse;
    case Intent::move: return allowsMove ? Operation::move : Operation::refuse;
    case Intent::none: break;
    }
    // On one volume with moving disallowed, this falls through to a copy. Across volumes a move is
    // not the fallback: without copying, the drop is refused.
    if (sameVolume(files, destination) && allowsMove) return Operation::move;
    return allowsCopy ? Operation::copy : Operation::refuse;
}

Operation validate(const std::vector<Path>& files, const Path& destination, Intent intent, bool allowsCopy,
                   bool allowsMove) {
    if (files.empty()) return Operation::refuse;
    const auto normal = [](const Path& path) { return PathTools::lexicallyStandardized(path).native(); };
    const std::string into = normal(destination);
    // One match refuses the whole drop, not just that item.
    for (const auto& file : files)
        if (normal(file) == into) return Operation::refuse;
    // Dropping /a/x and /a/y into /a is refused, but /a/x with /b/y goes on, /a/x included.
    const bool allThere = std::all_of(files.begin(), files.end(),
                                      [&](const Path& file) { return normal(Path(normal(file)).parent_path()) == into; });
    if (allThere) return Operation::refuse;
    return operation(files, destination, intent, allowsCopy, allowsMove);
}

}  // namespace varomel::app::PaneDrop
