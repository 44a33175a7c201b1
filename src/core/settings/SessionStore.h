#pragma once

#include "core/model/SortSpec.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

namespace varomel {

class Settings;

// One tab of a pane: its folder and sort order.
struct TabSession {
    std::string path;
    SortSpec sort;
    bool operator==(const TabSession&) const = default;
};

struct PaneSession {
    std::vector<TabSession> tabs;
    long long activeTab = 0;  // kept as it was; the pane checks it when restoring
    bool operator==(const PaneSession&) const = default;
};

// The main window's session between launches.
struct SessionState {
    PaneSession left;
    PaneSession right;
    bool activeIsRight = false;
    double dividerRatio = 0.5;  // the left pane's share of the width
    bool operator==(const SessionState&) const = default;
};

// Every member is required and of its own JSON type; members not listed are ignored.
void to_json(nlohmann::json& json, const TabSession& tab);
void from_json(const nlohmann::json& json, TabSession& tab);
void to_json(nlohmann::json& json, const PaneSession& pane);
void from_json(const nlohmann::json& json, PaneSession& pane);
void to_json(nlohmann::json& json, const SessionState& state);
void from_json(const nlohmann::json& json, SessionState& state);

// The session in the settings store, as one JSON document under "session".
namespace SessionStore {

// None when there is no session, or it does not decode as a whole.
std::optional<SessionState> load(const Settings& settings);
// Replaces the stored session. A state that cannot be written (a divider ratio that is not a
// finite number, a path that is not UTF-8) leaves the previous one in place.
void save(Settings& settings, const SessionState& state);

}  // namespace SessionStore

}  // namespace varomel
