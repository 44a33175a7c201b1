/*
 * Saves the window session as one JSON document and reads it back. The conversions nest: the state
 * holds two panes, a pane its tabs, a tab its path and sort order. Any of them may throw a json
 * exception, and load and save catch it at the top, so a session is taken or written as a whole or
 * not at all.
 */
#include "core/settings/SessionStore.h"

#include "core/model/StoredPath.h"
#include "core/model/StrictJson.h"
#include "core/settings/Preferences.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace varomel {

using nlohmann::json;

void to_json(json& j, const TabSession& tab) {
    j = json{{"sort", tab.sort}};
    StoredPath::put(j, "path", tab.path);
}

void from_json(const json& j, TabSession& tab) {
    tab.path = StoredPath::get(j, "path");
    tab.sort = j.at("sort").get<SortSpec>();
}

void to_json(json& j, const PaneSession& pane) { j = json{{"tabs", pane.tabs}, {"activeTab", pane.activeTab}}; }

void from_json(const json& j, PaneSession& pane) {
    const auto& tabs = j.at("tabs");
    if (!tabs.is_array()) throw json::type_error::create(302, "tabs must be an array", &j);
    // The range passed is all of std::int64_t, so an index of -1 or one past the last tab is not
    // ruled out here.
    const auto active = StrictJson::integer(j, "activeTab", std::numeric_limits<std::int64_t>::min(),
                                            std::numeric_limits<std::int64_t>::max());
    pane.tabs = tabs.get<std::vector<TabSession>>();
    pane.activeTab = active;
}

void to_json(json& j, const SessionState& state) {
    // JSON has no NaN or infinity; nlohmann would write null, which from_json below refuses,
    // making the whole session unreadable.
    if (!std::isfinite(state.dividerRatio))
        throw json::other_error::create(501, "divider ratio is not a finite number", nullptr);
    j = json{{"left", state.left}, {"right", state.right}, {"activeIsRight", state.activeIsRight},
             {"dividerRatio", state.dividerRatio}};
}

void from_json(const json& j, SessionState& state) {
    const auto& ratio = j.at("dividerRatio");
    // Whole numbers pass too: a ratio written as 1 is read as 1.0.
    if (!ratio.is_number()) throw json::type_error::create(302, "dividerRatio must be a number", &j);
    state.left = j.at("left").get<PaneSession>();
    state.right = j.at("right").get<PaneSession>();
    state.activeIsRight = StrictJson::boolean(j, "activeIsRight");
    state.dividerRatio = ratio.get<double>();
}

namespace SessionStore {

std::optional<SessionState> load(const Settings& settings) {
    auto data = settings.store().data(Preferences::sessionKey);
    if (!data) return std::nullopt;
    try {
        return json::parse(data->begin(), data->end()).get<SessionState>();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

void save(Settings& settings, const SessionState& state) {
    std::string text;
    try {
        // dump throws on text that is not UTF-8. The document is finished before the store is
        // touched, so a failure cannot replace the stored session.
        text = json(state).dump();
    } catch (const json::exception&) {
        return;
    }
    settings.store().setValue(Preferences::sessionKey, Data(text.begin(), text.end()));
}

}  // namespace SessionStore

}  // namespace varomel
