/*
 * Gathers the items a question is about and hands them to a sink one at a time. Each root is
 * examined and reported first, then, if wanted, the tree below it is walked, with one budget and
 * one cancellation token governing both stages. Items travel as light views into the walk's own
 * data, and only callers that need to keep one turn it into an entry with its own strings.
 */
#include "core/ask/AskQuestion.h"

#include "core/model/Error.h"
#include "core/walk/TreeWalk.h"
#include "core/tools/WildcardPattern.h"

#include <dirent.h>
#include <fcntl.h>

#include <optional>

namespace varomel {

namespace {

// Seconds and nanoseconds are joined before the cast, so the fraction survives as far as the
// clock's precision allows.
std::chrono::system_clock::time_point modified(const struct stat& st) {
    using namespace std::chrono;
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) +
                                                                          nanoseconds(st.st_mtim.tv_nsec)));
}

// Turns "/photos/" into "/photos" but leaves "/" alone, so the root never becomes an empty path.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

void AskQuestion::gather(const Part& part, bool enterFolders, bool examine, std::int64_t& budget,
                         const CancellationToken& cancellation, const std::shared_ptr<FileSystem>& fileSystem,
                         const std::function<void(const Met&)>& sink) const {
    std::optional<WildcardPattern> matcher;
    if (!part.patterns.empty()) {
        std::string joined;
        for (const auto& pattern : part.patterns) joined += (joined.empty() ? "" : ";") + pattern;
        matcher.emplace(joined, false);
    }
    auto admits = [&](bool isFolder, std::string_view name) { return isFolder || !matcher || matcher->matches(name); };

    for (const auto& root : part.roots) {
        // A cancelled answer is thrown away: examining the roots left would only keep a slow
        // volume busy after the user has gone.
        if (budget < 1 || cancellation.isCancelled()) break;
        struct stat st;
        // A root that cannot be examined is skipped before the budget is charged. Links are not
        // followed, so a link to a folder is reported as an item and not entered.
        if (fileSystem->statAt(AT_FDCWD, root.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        --budget;
        std::string rootPath = withoutTrailingSlashes(root.native());
        std::string rootName = lastPathComponent(rootPath);
        bool isFolder = S_ISDIR(st.st_mode);
        // The views and the status pointer refer to locals, so a sink must copy what it wants to
        // keep beyond the call.
        if (admits(isFolder, rootName)) sink(Met{&root, {}, rootName, {}, rootName, isFolder, &st});
        if (!isFolder || !enterFolders) continue;

        TreeWalk tree(root, false, fileSystem);
        // The walk writes folders without a final "/", and the root "/" as nothing.
        std::size_t below = rootPath == "/" ? 0 : rootPath.size();
        tree.run(
            [&](const TreeWalk::Entry& e) {
                // Hidden items are passed over before the budget is charged. Roots do not go
                // through this test.
                if (!hiddenShown && e.name[0] == '.') return TreeWalk::Step::next;
                if (budget < 1 || cancellation.isCancelled()) return TreeWalk::Step::stop;
                --budget;
                // The listing already tells folders from the rest on most file systems; a
                // count needs nothing more, and a status read per item would cost it most of
                // its time.
                struct stat item;
                bool folder = e.type == DT_DIR;
                // A file system that gives no type forces a status read even for a plain count, as
                // folders could not be recognised otherwise.
                bool examined = examine || e.type == DT_UNKNOWN;
                if (examined) {
                    // An item that fails here has already cost its unit but is not reported.
                    if (fileSystem->statAt(e.folderFd, e.name, &item, AT_SYMLINK_NOFOLLOW) != 0)
                        return TreeWalk::Step::next;
                    folder = S_ISDIR(item.st_mode);
                }
                std::string_view name(e.name);
                // For the root /photos and the folder /photos/2026, cutting off the first 7
                // characters leaves "/2026".
                if (admits(folder, name))
                    sink(Met{nullptr, tree.folderPath(), rootName, std::string_view(tree.folderPath()).substr(below),
                             name, folder, examined ? &item : nullptr});
                return folder ? TreeWalk::Step::enter : TreeWalk::Step::next;
            },
            [](int) {});
    }
}

// Builds the owned paths. Below the root /photos, a.jpg in /photos/2026 gets the relative path
// "photos/2026/a.jpg". Without a status the size is 0 and the date the earliest possible.
AskQuestion::Entry AskQuestion::Met::entry() const {
    Path url = root ? *root : Path(std::string(folder) + "/" + std::string(name));
    std::string relative = root ? std::string(rootName)
                                : std::string(rootName) + std::string(below) + "/" + std::string(name);
    return {std::move(url), std::move(relative), directory, size(),
            st ? modified(*st) : std::chrono::system_clock::time_point::min()};
}

std::vector<AskQuestion::Entry> AskQuestion::entries(const Part& part, bool enterFolders, std::int64_t& budget,
                                                     bool /*measurePackages*/, std::int64_t& /*cloudOnly*/,
                                                     const CancellationToken& cancellation,
                                                     const std::shared_ptr<FileSystem>& fileSystem) const {
    std::vector<Entry> result;
    gather(part, enterFolders, true, budget, cancellation, fileSystem,
           [&](const Met& met) { result.push_back(met.entry()); });
    return result;
}

}  // namespace varomel
