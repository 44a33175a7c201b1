#include "settings/SessionStore.h"

#include "settings/Preferences.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace varomel {

using nlohmann::json;

void to_json(json& j, const TabSession& tab) { j = json{{"path", tab.path}, {"sort", tab.sort}}; }

void from_json(const json& j, TabSession& tab) {
    tab.path = j.at("path").get_ref<const json::string_t&>();
    tab.sort = j.at("sort").get<SortSpec>();
}

void to_json(json& j, const PaneSession& pane) { j = json{{"tabs", pane.tabs}, {"activeTab", pane.activeTab}}; }

void from_json(const json& j, PaneSession& pane) {
    const auto& tabs = j.at("tabs");
    if (!tabs.is_array()) throw json::type_error::create(302, "tabs must be an array", &j);
    const auto& active = j.at("activeTab");
    if (!active.is_number_integer()) throw json::type_error::create(302, "activeTab must be an integer", &j);
    pane.tabs = tabs.get<std::vector<TabSession>>();
    pane.activeTab = active.get<long long>();
}

void to_json(json& j, const SessionState& state) {
    if (!std::isfinite(state.dividerRatio))
        throw json::other_error::create(501, "divider ratio is not a finite number", nullptr);
    j = json{{"left", state.left}, {"right", state.right}, {"activeIsRight", state.activeIsRight},
             {"dividerRatio", state.dividerRatio}};
}

void from_json(const json& j, SessionState& state) {
    const auto& ratio = j.at("dividerRatio");
    if (!ratio.is_number()) throw json::type_error::create(302, "dividerRatio must be a number", &j);
    state.left = j.at("left").get<PaneSession>();
    state.right = j.at("right").get<PaneSession>();
    state.activeIsRight = j.at("activeIsRight").get_ref<const json::boolean_t&>();
    state.dividerRatio = ratio.get<double>();
}

namespace SessionStore {

std::optional<SessionState> load() {
    auto data = Preferences::store().data(Preferences::sessionKey);
    if (!data) return std::nullopt;
    try {
        return json::parse(data->begin(), data->end()).get<SessionState>();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

void save(const SessionState& state) {
    std::string text;
    try {
        text = json(state).dump();
    } catch (const json::exception&) {
        return;
    }
    Preferences::store().setValue(Preferences::sessionKey, Data(text.begin(), text.end()));
}

}  // namespace SessionStore

}  // namespace varomel
