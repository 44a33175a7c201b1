/*
 * Reads and writes preset lists as raw JSON elements and settles the name typed for a new preset.
 * The elements stay undecoded here, so the templates in the header can decode them one by one and
 * carry unreadable ones over when saving. Storing writes the array first and posts the notice
 * afterwards.
 */
#include "core/settings/Presets.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace varomel::Presets {

namespace {

// Steps over one white-space or line-break character at `i` (forwards), or ending at `i`
// (backwards); false when the character there is none.
bool isSpaceAt(const std::string& s, std::size_t& i, bool forward) {
    UChar32 c = 0;
    auto length = static_cast<int32_t>(s.size());
    auto index = static_cast<int32_t>(i);
    if (forward) {
        U8_NEXT(s.data(), index, length, c);
    } else {
        U8_PREV(s.data(), 0, index, c);
    }
    // ICU sets c negative for ill-formed UTF-8, so a damaged byte ends the trimming and stays in
    // the name. The index moves only past white space.
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
    i = static_cast<std::size_t>(index);
    return true;
}

std::string trimmed(const std::string& s) {
    std::size_t begin = 0;
    while (begin < s.size() && isSpaceAt(s, begin, true)) {}
    std::size_t end = s.size();
    // Stopping at begin keeps a name of spaces only from being stepped over twice; it comes out
    // empty.
    while (end > begin && isSpaceAt(s, end, false)) {}
    return s.substr(begin, end - begin);
}

}  // namespace

std::vector<nlohmann::json> storedElements(const Settings& settings, const std::string& key) {
    auto data = settings.store().data(key);
    if (!data) return {};
    // With exceptions off, damaged text gives a discarded value, which is not an array and so
    // yields an empty list.
    auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (!json.is_array()) return {};
    return std::vector<nlohmann::json>(json.begin(), json.end());
}

void storeElements(Settings& settings, const std::string& key, const std::vector<nlohmann::json>& elements) {
    // Invalid UTF-8 in a text is replaced rather than failing the whole list.
    auto text = nlohmann::json(elements).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    settings.store().setValue(key, Data(text.begin(), text.end()));
    settings.postDidChange(key);
}

std::optional<std::string> settleName(const std::optional<std::string>& typed, const std::vector<std::string>& existing,
                                      const std::function<bool(const std::string& name)>& confirmReplace) {
    if (!typed) return std::nullopt;
    auto name = trimmed(*typed);
    if (name.empty()) return std::nullopt;
    // confirmReplace is asked only when the trimmed name is already taken.
    if (std::find(existing.begin(), existing.end(), name) != existing.end() && !confirmReplace(name))
        return std::nullopt;
    return name;
}

}  // namespace varomel::Presets
