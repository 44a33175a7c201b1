#pragma once

#include "core/model/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varomel {

// The body of one Ask request: the typed request, a compact view of both panes (folders relative
// to the home folder, the active pane's names, both selections), version, language and install ID.
// Everything that reaches the wire is bounded here, whatever the panes hold.
struct AskRequest {
    using Path = std::filesystem::path;

    // The earlier request that the server answered with a question, and that question; each cut
    // to its first 500 characters.
    struct Previous {
        std::string request;
        std::string question;

        Previous(const std::string& request, const std::string& question);
        bool operator==(const Previous&) const = default;
    };

    static constexpr std::size_t maxNames = 200;
    static constexpr std::size_t maxLength = 500;  // UTF-16 code units of the request

    std::string installId;  // lower case
    std::string request;    // trimmed, not cut: `isAcceptable` decides
    std::string appVersion;
    std::string locale;
    std::string activePath;
    std::string otherPath;
    std::vector<std::string> names;
    std::vector<std::string> features;
    std::string leftPath;
    std::string rightPath;
    std::string activeSide;  // "left" or "right"
    std::vector<std::string> activeSelection;
    std::vector<std::string> otherSelection;
    std::optional<Previous> previous;

    // Names are last path components as the file system gives them. A name of 256 UTF-16 code
    // units or more is dropped, and so is one that is not UTF-8 (JSON can carry no such name);
    // of the rest the first 200 are sent. `home` is the folder shown as "~".
    AskRequest(const Uuid& installId, const std::string& request, const std::string& appVersion,
               const std::string& locale, const Path& activeFolder, const Path& otherFolder,
               const std::vector<std::string>& names, bool activeIsLeft,
               const std::vector<std::string>& activeSelection, const std::vector<std::string>& otherSelection,
               std::optional<Previous> previous, const std::optional<Path>& home);

    // Whether a typed text may be sent: not empty once trimmed, and at most 500 UTF-16 code units.
    static bool isAcceptable(const std::string& text);

    // A folder as the server sees it: the home folder as "~", a folder inside it as "~/…", any
    // other path whole. A path that is not UTF-8 goes in its visible, escaped form.
    static std::string sentPath(const Path& folder, const std::optional<Path>& home);

    // The JSON body: fourteen members in this order, "previous" only when there is one.
    nlohmann::ordered_json toJson() const;

    bool operator==(const AskRequest&) const = default;
};

}  // namespace varomel
