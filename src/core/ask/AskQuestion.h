#pragma once

#include "core/ask/AskContext.h"
#include "core/ask/AskIntent.h"
#include "core/model/CancellationToken.h"
#include "core/platform/FileSystem.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varomel {

// A question about the items of the panes that is answered on this machine, without a second
// request to the server and without changing any file. A plan carries it in its one answer step.
struct AskQuestion {
    enum class Kind { count, totalSize, largest, smallest, newest, oldest, compare };

    // One pane asked about: where the gathering starts, and which names enter the result.
    struct Part {
        AskContext::Side side = AskContext::Side::left;
        Path folder;                        // shown in the part's heading only
        std::vector<Path> roots;            // in pane order
        std::vector<std::string> patterns;  // a file must match one of them; empty: every name
        AskIntent::Scope scope = AskIntent::Scope::all;

        bool operator==(const Part&) const = default;
    };

    // One item met while gathering, as lstat saw it (a link is an item of its own, never a folder).
    struct Entry {
        Path url;
        std::string relative;  // the root's name, then the path below the root, joined with "/"
        bool isFolder = false;
        std::int64_t size = 0;
        std::chrono::system_clock::time_point date = std::chrono::system_clock::time_point::min();

        bool operator==(const Entry&) const = default;
    };

    // How many items one answer may meet, over all its parts.
    static constexpr std::int64_t maxEntries = 300000;
    // How many paths a comparison lists per group.
    static constexpr std::int64_t maxListed = 10;

    Kind kind = Kind::count;
    std::vector<Part> parts;  // one per pane asked; a comparison has the left pane's first
    bool includeSubfolders = false;
    std::int64_t limit = 5;   // how many files a ranked list shows
    bool hiddenShown = false;
    std::optional<Path> home;  // for "~" in the headings

    // The one-line description that a plan's preview shows for the question.
    std::string summary() const;

    // The answer as lines of text; no lines at all once the token is cancelled. `allowance` is
    // how many items the answer may meet, over all its parts. Reads only; runs on a worker and
    // shares nothing but the token.
    std::vector<std::string> answer(const CancellationToken& cancellation, std::int64_t allowance = maxEntries,
                                    const std::shared_ptr<FileSystem>& fileSystem = FileSystem::system()) const;
    // The first line of every answer: how deep it looks.
    std::string reachLine() const;
    // A part's heading: which items of which pane.
    std::string label(const Part& part) const;

    // The items of one part, in the order met: each root, and with `enterFolders` everything
    // below the root folders (hidden items only when shown; links never followed). Every item
    // met costs one unit of `budget`, which the parts of one answer share; an item that cannot
    // be examined gives no entry. Files must match the part's patterns; folders always enter.
    // This system has neither packages nor files kept only in the cloud: `measurePackages`
    // changes nothing and `cloudOnly` is never raised.
    std::vector<Entry> entries(const Part& part, bool enterFolders, std::int64_t& budget, bool measurePackages,
                               std::int64_t& cloudOnly, const CancellationToken& cancellation,
                               const std::shared_ptr<FileSystem>& fileSystem = FileSystem::system()) const;

    // An item as gathering meets it, before it is made an entry (which costs a path and a name
    // for each; counting needs neither).
    struct Met {
        const Path* root;         // the root itself, or null below a root
        std::string_view folder;  // below a root: the folder that holds the item
        std::string_view rootName;
        std::string_view below;   // below a root: the folder's path under the root ("" or "/a/b")
        std::string_view name;
        bool directory;
        const struct stat* st;    // null when the item was not examined

        bool isFolder() const { return directory; }
        std::int64_t size() const { return st ? static_cast<std::int64_t>(st->st_size) : 0; }
        Entry entry() const;
    };
    // What `entries` gives, handed over one at a time. Without `examine`, items below the roots
    // are told apart by their listing's type alone where the file system gives it, and carry no
    // status.
    void gather(const Part& part, bool enterFolders, bool examine, std::int64_t& budget,
                const CancellationToken& cancellation, const std::shared_ptr<FileSystem>& fileSystem,
                const std::function<void(const Met&)>& sink) const;

    bool operator==(const AskQuestion&) const = default;
};

std::string_view toRaw(AskQuestion::Kind kind);
// The kind whose raw name is exactly `raw` ("count", "totalSize", …).
std::optional<AskQuestion::Kind> askQuestionKindFromRaw(std::string_view raw);

}  // namespace varomel
