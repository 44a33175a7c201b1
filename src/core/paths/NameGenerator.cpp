#include "core/paths/NameGenerator.h"

#include "core/localization/L10n.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <sys/stat.h>

namespace varomel::NameGenerator {

namespace {

using Suffix = std::function<std::string(int n)>;

// The first name from `first` upward, numbered by `suffix`, that is not taken.
std::string firstFree(const std::string& stem, const std::optional<std::string>& extension, int first,
                      const Suffix& suffix, const IsTaken& isTaken) {
    for (long long n = first;; ++n) {
        std::string candidate = fitted(stem, suffix(static_cast<int>(n)), extension);
        if (!isTaken(candidate)) return candidate;
    }
}

}  // namespace

std::pair<std::string, std::optional<std::string>> splitExtension(const std::string& name, bool isFolder) {
    if (isFolder) return {name, std::nullopt};
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size() || name[dot - 1] == '.')
        return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string fitted(const std::string& stem, const std::string& suffix, const std::optional<std::string>& extension,
                   std::size_t maxBytes) {
    std::string tail = suffix + (extension ? "." + *extension : std::string());
    if (stem.size() + tail.size() <= maxBytes) return stem + tail;
    // Cuts are made at code point boundaries: a name must stay valid UTF-8 if it was.
    const auto* s = reinterpret_cast<const uint8_t*>(stem.data());
    // The stem keeps at least its first character, so the result neither starts with the suffix's
    // blank nor turns into a hidden ".extension".
    int32_t first = 0;
    if (!stem.empty()) U8_FWD_1(s, first, static_cast<int32_t>(stem.size()));
    const auto head = static_cast<std::size_t>(first);
    if (head + tail.size() <= maxBytes) {
        int32_t cut = static_cast<int32_t>(maxBytes - tail.size());
        U8_SET_CP_START(s, 0, cut);
        return stem.substr(0, static_cast<std::size_t>(cut)) + tail;
    }
    // The extension alone is too long to leave room: it gives way too, after that first character.
    if (!extension || head + suffix.size() > maxBytes) return stem + tail;
    std::string name = stem.substr(0, head) + suffix;
    if (name.size() + 1 < maxBytes) {
        const auto* e = reinterpret_cast<const uint8_t*>(extension->data());
        int32_t cut = static_cast<int32_t>(maxBytes - name.size() - 1);
        U8_SET_CP_START(e, 0, cut);
        if (cut > 0) name += "." + extension->substr(0, static_cast<std::size_t>(cut));
    }
    return name;
}

std::string keepBothName(const std::string& name, bool isFolder, const IsTaken& isTaken) {
    auto [stem, extension] = splitExtension(name, isFolder);
    // A blank and one to six decimal digits (of any script) at the end of the stem.
    const auto* s = reinterpret_cast<const uint8_t*>(stem.data());
    int32_t i = static_cast<int32_t>(stem.size());
    int digits = 0;
    bool asciiOnly = true;
    while (i > 0 && digits < 7) {
        int32_t before = i;
        UChar32 c;
        U8_PREV(s, 0, i, c);
        if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER) {
            i = before;
            break;
        }
        asciiOnly = asciiOnly && c < 0x80;
        ++digits;
    }
    std::string base = stem;
    long long first = 2;
    if (digits >= 1 && digits <= 6 && i > 0 && stem[static_cast<std::size_t>(i) - 1] == ' ' && asciiOnly) {
        first = std::stoll(stem.substr(static_cast<std::size_t>(i))) + 1;
        base = stem.substr(0, static_cast<std::size_t>(i) - 1);
    }
    return firstFree(base, extension, static_cast<int>(first),
                     [](int n) { return " " + std::to_string(n); }, isTaken);
}

std::string duplicateName(const std::string& name, bool isFolder, const IsTaken& isTaken) {
    auto [stem, extension] = splitExtension(name, isFolder);
    return firstFree(stem, extension, 1,
                     [](int n) { return n == 1 ? std::string(" copy") : " copy " + std::to_string(n); }, isTaken);
}

std::string oldName(const std::string& name, bool isFolder, const IsTaken& isTaken) {
    auto [stem, extension] = splitExtension(name, isFolder);
    // The mark is a word of the interface language: it reads as the rest of the user's names. Its
    // number keeps ASCII digits, as every other number the program puts into a name does.
    return firstFree(stem, extension, 1, [](int n) { return " " + (n == 1 ? L("(old)") : L("(old %lld)", AsciiNumber{n})); },
                     isTaken);
}

IsTaken existsChecker(const std::filesystem::path& folder) {
    return [folder](const std::string& name) {
        struct stat st;
        return ::lstat((folder / name).c_str(), &st) == 0;
    };
}

}  // namespace varomel::NameGenerator
