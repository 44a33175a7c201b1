/*
 * Builds the body of a feedback report from raw form input, checks it against the limits and
 * writes it as JSON. The constructor normalises the texts, problem() judges the normalised values
 * rather than what was typed, and toJson() writes the fields as they stand without checking them.
 * A caller therefore asks problem() before the report is encoded and sent.
 */
#include "core/localization/Trimming.h"
#include "core/server/FeedbackReport.h"

#include "core/localization/L10n.h"
#include "core/server/WireText.h"

#include <nlohmann/json.hpp>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace varomel {

namespace {

// Walks the text by code point, so that white space outside ASCII, such as U+3000, is found too.
// Bytes that are not valid UTF-8 decode to a negative value and are passed over.
bool holdsWhiteSpace(const std::string& text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    // U8_NEXT works with a 32-bit index here, so the length is capped to stay in its range.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) return true;
    }
    return false;
}

// Keeps empty pieces: "a..b" split at '.' gives "a", "" and "b", and an empty text gives one empty
// piece. looksLikeEmail() relies on this to notice missing labels. The pieces are views into the
// text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        auto at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + 1;
    }
}

}  // namespace

FeedbackReport::FeedbackReport(const Uuid& installId, Kind kind, const std::string& title, const std::string& details,
                               const std::string& email, const std::string& appVersion, const std::string& system,
                               const std::string& locale, std::vector<FeedbackImage> images)
    : installId(WireText::lowerCasedId(installId)),
      kind(kind),
      title(Trimming::trimmed(title)),
      details(Trimming::trimmed(details)),
      appVersion(WireText::firstCharacters(appVersion, 40)),
      system(WireText::firstCharacters(system, 100)),
      locale(WireText::firstCharacters(locale, 20)),
      images(std::move(images)) {
    // A field of nothing but white space leaves the member unset, so problem() skips the address
    // check and toJson() writes null.
    if (auto address = Trimming::trimmed(email); !address.empty()) this->email = std::move(address);
}

std::optional<std::string> FeedbackReport::problem() const {
    if (title.empty()) return L("Add a short title.");
    if (WireText::utf16Length(title) > maxTitle) return L("Keep the title under %lld characters.", maxTitle);
    if (details.empty()) return L("Describe what happened or what you’d like.");
    if (WireText::utf16Length(details) > maxDetails)
        return L("Keep the description under %lld characters.", maxDetails);
    if (images.size() > FeedbackImage::maxCount) return L("Add at most %lld images.", FeedbackImage::maxCount);
    if (email && !looksLikeEmail(*email))
        return L("The email address doesn’t look right. Leave it empty if you don’t need an answer.");
    return std::nullopt;
}

bool FeedbackReport::looksLikeEmail(const std::string& text) {
    const auto parts = split(text, '@');
    // Two pieces mean exactly one '@'; "a@b@c" gives three.
    if (parts.size() != 2 || parts[0].empty()) return false;
    if (WireText::utf16Length(text) > 200) return false;
    if (holdsWhiteSpace(text)) return false;
    const auto labels = split(parts[1], '.');
    // "a@b" fails for having a single label, "a@b." for the empty label at its end.
    return labels.size() >= 2 && std::none_of(labels.begin(), labels.end(), [](auto label) { return label.empty(); });
}

nlohmann::ordered_json FeedbackReport::toJson() const {
    auto imageList = nlohmann::ordered_json::array();
    for (const auto& image : images) imageList.push_back(image.toJson());
    return nlohmann::ordered_json{
        {"installId", installId},
        {"kind", toRaw(kind)},
        {"title", title},
        {"details", details},
        {"email", email ? nlohmann::ordered_json(*email) : nlohmann::ordered_json(nullptr)},
        {"appVersion", appVersion},
        {"system", system},
        {"locale", locale},
        {"images", std::move(imageList)},
    };
}

std::string_view toRaw(FeedbackReport::Kind kind) { return kind == FeedbackReport::Kind::feature ? "feature" : "bug"; }

// Undoes toRaw(); the match is exact, so "Bug" gives none.
std::optional<FeedbackReport::Kind> feedbackKindFromRaw(std::string_view raw) {
    if (raw == "bug") return FeedbackReport::Kind::bug;
    if (raw == "feature") return FeedbackReport::Kind::feature;
    return std::nullopt;
}

}  // namespace varomel
