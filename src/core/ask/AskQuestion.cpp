/*
 * Translates question kinds to and from their raw names and gives each kind a localized one-line
 * description. One table serves both directions, so the two conversions cannot disagree.
 */
#include "core/ask/AskQuestion.h"

#include "core/localization/L10n.h"

#include <array>
#include <utility>

namespace varomel {

namespace {
// The entries must stay in the order of the enumerators, because toRaw uses the enum value as an
// index; a new kind needs its row at the matching position.
constexpr std::array<std::pair<AskQuestion::Kind, std::string_view>, 7> kinds{{
    {AskQuestion::Kind::count, "count"},
    {AskQuestion::Kind::totalSize, "totalSize"},
    {AskQuestion::Kind::largest, "largest"},
    {AskQuestion::Kind::smallest, "smallest"},
    {AskQuestion::Kind::newest, "newest"},
    {AskQuestion::Kind::oldest, "oldest"},
    {AskQuestion::Kind::compare, "compare"},
}};
}  // namespace

std::string_view toRaw(AskQuestion::Kind kind) { return kinds[static_cast<std::size_t>(kind)].second; }

std::optional<AskQuestion::Kind> askQuestionKindFromRaw(std::string_view raw) {
    for (const auto& [kind, name] : kinds)
        if (name == raw) return kind;
    // The comparison is exact, so "Largest" with a capital finds nothing.
    return std::nullopt;
}

std::string AskQuestion::summary() const {
    switch (kind) {
        case Kind::count: return L("Count the items");
        case Kind::totalSize: return L("Add up the sizes");
        case Kind::largest: return L("Find the largest files");
        case Kind::smallest: return L("Find the smallest files");
        case Kind::newest: return L("Find the newest files");
        case Kind::oldest: return L("Find the oldest files");
        case Kind::compare: return L("Compare the two panes");
    }
    return {};
}

}  // namespace varomel
