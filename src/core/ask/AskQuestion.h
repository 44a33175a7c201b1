#pragma once

#include "core/ask/AskContext.h"
#include "core/ask/AskIntent.h"

#include <cstdint>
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

    bool operator==(const AskQuestion&) const = default;
};

std::string_view toRaw(AskQuestion::Kind kind);
// The kind whose raw name is exactly `raw` ("count", "totalSize", …).
std::optional<AskQuestion::Kind> askQuestionKindFromRaw(std::string_view raw);

}  // namespace varomel
