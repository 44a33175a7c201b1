/*
 * Turns what the caller knows about both panes into the JSON body of an Ask request. The
 * constructor trims, cuts and filters its input once, and toJson then only copies the finished
 * members out. The length limit on the typed text is a separate test, isAcceptable, which the
 * constructor leaves to its caller.
 */
#include "core/ask/AskRequest.h"

#include "core/localization/DisplayText.h"
#include "core/localization/Trimming.h"
#include "core/server/WireText.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace varomel {

namespace {

std::vector<std::string> sentNames(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& name : names) {
        // The limit is tested against the names kept so far, so a dropped name uses up no place:
        // with 3 overlong names among the first 203, the other 200 are all sent.
        if (out.size() == AskRequest::maxNames) break;
        if (WireText::isValidUtf8(name) && WireText::utf16Length(name) < 256) out.push_back(name);
    }
    return out;
}

}  // namespace

AskRequest::Previous::Previous(const std::string& request, const std::string& question)
    : request(WireText::firstCharacters(request, maxLength)), question(WireText::firstCharacters(question, maxLength)) {}

// leftPath and rightPath are copied from the members activePath and otherPath, which must
// therefore stay declared before them: members are initialised in the order of declaration.
AskRequest::AskRequest(const Uuid& installId, const std::string& request, const std::string& appVersion,
                       const std::string& locale, const Path& activeFolder, const Path& otherFolder,
                       const std::vector<std::string>& names, bool activeIsLeft,
                       const std::vector<std::string>& activeSelection,
                       const std::vector<std::string>& otherSelection, std::optional<Previous> previous,
                       const std::optional<Path>& home)
    : installId(WireText::lowerCasedId(installId)),
      request(Trimming::trimmed(request)),
      appVersion(WireText::firstCharacters(appVersion, 20)),
      locale(WireText::firstCharacters(locale, 20)),
      activePath(sentPath(activeFolder, home)),
      otherPath(sentPath(otherFolder, home)),
      names(sentNames(names)),
      features{"view", "more", "scope", "info"},
      leftPath(activeIsLeft ? activePath : otherPath),
      rightPath(activeIsLeft ? otherPath : activePath),
      activeSide(activeIsLeft ? "left" : "right"),
      activeSelection(sentNames(activeSelection)),
      otherSelection(sentNames(otherSelection)),
      previous(std::move(previous)) {}

bool AskRequest::isAcceptable(const std::string& text) {
    auto trimmed = Trimming::trimmed(text);
    // Measured after trimming, as the constructor stores it, so spaces around a text of 500 units
    // do no harm.
    return !trimmed.empty() && WireText::utf16Length(trimmed) <= maxLength;
}

std::string AskRequest::sentPath(const Path& folder, const std::optional<Path>& home) {
    auto sent = [](const std::string& path) {
        return WireText::isValidUtf8(path) ? path : DisplayText::visibleName(path);
    };
    const std::string& path = folder.native();
    if (!home) return sent(path);
    // Normalising keeps a closing slash, which the loop below takes off: "/home/user/" becomes
    // "/home/user".
    std::string homePath = home->lexically_normal().native();
    while (homePath.size() > 1 && homePath.back() == '/') homePath.pop_back();
    // With an empty home every absolute path would pass the prefix test below and gain a "~"; with
    // "/" as home the root itself would become "~".
    if (homePath == "/" || homePath.empty()) return sent(path);
    if (path == homePath) return "~";
    // The slash after the prefix tells a subfolder from a sibling: with home "/home/user",
    // "/home/user/Docs" gives "~/Docs", but "/home/username" stays whole.
    if (path.size() > homePath.size() && path.compare(0, homePath.size(), homePath) == 0 && path[homePath.size()] == '/')
        return sent("~" + path.substr(homePath.size()));
    return sent(path);
}

nlohmann::ordered_json AskRequest::toJson() const {
    nlohmann::ordered_json json{
        {"installId", installId},   {"request", request},     {"appVersion", appVersion},
        {"locale", locale},         {"activePath", activePath}, {"otherPath", otherPath},
        {"names", names},           {"features", features},   {"leftPath", leftPath},
        {"rightPath", rightPath},   {"activeSide", activeSide}, {"activeSelection", activeSelection},
        {"otherSelection", otherSelection},
    };
    if (previous) json["previous"] = nlohmann::ordered_json{{"request", previous->request}, {"question", previous->question}};
    return json;
}

}  // namespace varomel
