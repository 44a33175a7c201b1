#include "core/localization/DisplayText.h"

#include "core/localization/CharacterBreaks.h"
#include "core/localization/L10n.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace varomel::DisplayText {

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one scalar at s[i]; returns its byte length, or 1 with kInvalid for a byte that does
// not start a valid UTF-8 sequence (overlong forms, surrogates and values past U+10FFFF included).
size_t decode(const std::string& s, size_t i, char32_t& cp) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) { cp = c; return 1; }
    size_t len;
    char32_t v;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; v = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; v = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; v = c & 0x07; }
    else { cp = kInvalid; return 1; }
    if (i + len > s.size()) { cp = kInvalid; return 1; }
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) { cp = kInvalid; return 1; }
        v = (v << 6) | (b(i + k) & 0x3F);
    }
    if ((len == 3 && v < 0x800) || (len == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) {
        cp = kInvalid;
        return 1;
    }
    cp = v;
    return len;
}

bool isInvisible(char32_t c) {
    switch (c) {
        case 0x061C: case 0x200B: case 0x200C: case 0x200D: case 0x200E: case 0x200F:
        case 0x202A: case 0x202B: case 0x202C: case 0x202D: case 0x202E: case 0x2028:
        case 0x2029: case 0x2066: case 0x2067: case 0x2068: case 0x2069: case 0xFEFF:
            return true;
        default:
            return false;
    }
}

bool isDirectionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isOwnDirectionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2066 && c <= 0x2069);
}

bool isForeignDirectionControl(char32_t c) { return c >= 0x202A && c <= 0x202E; }

bool isRightToLeft(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// "‹" opens every escape, so a name's own "‹" is shown escaped too: a name holding the text
// "‹\xFF›" then never looks like one holding the byte.
constexpr char32_t kEscapeOpener = 0x2039;

bool isEscapedInNames(char32_t c) { return isControl(c) || isInvisible(c) || c == kEscapeOpener; }

void appendEscape(std::string& out, char32_t c) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\u2039U+%04X\u203A", static_cast<unsigned>(c));
    out += buf;
}

void appendByteEscape(std::string& out, unsigned char byte) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\u2039\\x%02X\u203A", byte);
    out += buf;
}

// Rebuilds the text with every scalar for which `escape` holds, and every invalid byte,
// shown in its escaped form. Returns nullopt when nothing needs escaping.
template <typename Pred>
std::optional<std::string> escaping(const std::string& s, Pred escape, bool alwaysRebuild) {
    if (!alwaysRebuild) {
        bool needed = false;
        for (size_t i = 0; i < s.size() && !needed;) {
            char32_t c;
            i += decode(s, i, c);
            needed = c == kInvalid || escape(c);
        }
        if (!needed) return std::nullopt;
    }
    std::string out;
    out.reserve(s.size() + 16);
    for (size_t i = 0; i < s.size();) {
        char32_t c;
        size_t len = decode(s, i, c);
        if (c == kInvalid) appendByteEscape(out, static_cast<unsigned char>(s[i]));
        else if (escape(c)) appendEscape(out, c);
        else out.append(s, i, len);
        i += len;
    }
    return out;
}

// A piece of a raw text that is shown, and cut, as one: a grapheme cluster, or the visible code
// of an invisible character or of a byte that is not UTF-8. `width` counts the characters shown.
struct Piece {
    std::size_t begin;
    std::size_t end;
    std::size_t width;
};

std::size_t clusterWidth(const std::string& s, std::size_t begin) {
    char32_t c;
    decode(s, begin, c);
    const auto eaw = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

// Appends the grapheme clusters of s[begin, end), text without escapes.
void appendClusters(const std::string& s, std::size_t begin, std::size_t end, std::vector<Piece>& pieces) {
    icu::BreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, s.data() + begin, static_cast<int64_t>(end - begin), &status);
    if (breaks && U_SUCCESS(status)) breaks->setText(text, status);
    if (!breaks || U_FAILURE(status)) {
        for (std::size_t i = begin; i < end;) {  // code points, then
            char32_t c;
            const std::size_t length = decode(s, i, c);
            pieces.push_back({i, i + length, clusterWidth(s, i)});
            i += length;
        }
    } else {
        std::size_t from = begin;
        for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; at = breaks->next()) {
            const std::size_t to = begin + static_cast<std::size_t>(at);
            pieces.push_back({from, to, clusterWidth(s, from)});
            from = to;
        }
        breaks->setText(icu::UnicodeString());
    }
    utext_close(text);
}

std::vector<Piece> pieces(const std::string& s) {
    std::vector<Piece> out;
    std::size_t run = 0;  // where the text without escapes began
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        const std::size_t length = decode(s, i, c);
        const bool invalid = c == kInvalid;
        if (invalid || isEscapedInNames(c)) {
            appendClusters(s, run, i, out);
            std::string shown;
            if (invalid) appendByteEscape(shown, static_cast<unsigned char>(s[i]));
            else appendEscape(shown, c);
            std::size_t width = 0;
            for (std::size_t k = 0; k < shown.size(); ++k) width += (static_cast<unsigned char>(shown[k]) & 0xC0) != 0x80;
            out.push_back({i, i + length, width});
            run = i + length;
        }
        i += length;
    }
    appendClusters(s, run, s.size(), out);
    return out;
}

// The raw text with its middle taken out and "…" put in its place, when it shows wider than
// `limit`; the start gets the odd character.
std::string middleOut(const std::string& s, std::size_t limit) {
    const std::vector<Piece> all = pieces(s);
    std::size_t width = 0;
    for (const auto& piece : all) width += piece.width;
    if (width <= limit) return s;
    const std::size_t room = limit > 0 ? limit - 1 : 0;
    const std::size_t tailRoom = room / 2;
    std::size_t head = 0, used = 0;
    while (head < all.size() && used + all[head].width <= room - tailRoom) used += all[head++].width;
    std::size_t tail = all.size();
    used = 0;
    while (tail > head && used + all[tail - 1].width <= tailRoom) used += all[--tail].width;
    const std::size_t headEnd = head ? all[head - 1].end : 0;
    const std::size_t tailBegin = tail < all.size() ? all[tail].begin : s.size();
    return s.substr(0, headEnd) + "…" + s.substr(tailBegin);
}

std::atomic<int>& rtlState() {
    static std::atomic<int> state{-1};
    return state;
}

}  // namespace

std::string visibleName(const std::string& name) {
    auto r = escaping(name, isEscapedInNames, false);
    return r ? *r : name;
}

std::string visibleText(const std::string& text) {
    return *escaping(text, [](char32_t c) { return isControl(c) || (isInvisible(c) && !isOwnDirectionControl(c)); }, true);
}

bool mayReorder(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        i += decode(text, i, c);
        if (c != kInvalid && (isRightToLeft(c) || isDirectionControl(c))) return true;
    }
    return false;
}

namespace {

bool hasStrongLetter(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        char32_t c;
        i += decode(text, i, c);
        if (c == kInvalid) continue;
        const auto direction = u_charDirection(static_cast<UChar32>(c));
        if (direction == U_LEFT_TO_RIGHT || direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC)
            return true;
    }
    return false;
}

}  // namespace

std::string isolatedPath(const std::string& path) {
    std::string out = "\u200E";
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        std::string component = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A part with no letter ("~", "2026") takes no direction from itself: it runs left to
        // right like the path, never the way of the sentence around it.
        if (!component.empty())
            out += (hasStrongLetter(component) ? "\u2068" : "\u2066") + visibleName(component) + "\u2069";
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

std::string isolatedArgument(const std::string& text) {
    // A name quoted in a sentence shows its control characters (a tab, DEL) as a list of names
    // does, never as a gap or as nothing; a line break is the sentence's own.
    const auto control = [](char32_t c) { return isControl(c) && c != '\n'; };
    if (!interfaceIsRightToLeft() && !mayReorder(text)) {
        // Nothing can reorder the sentence; still, bytes that are not UTF-8 must stay visible.
        auto r = escaping(text, control, false);
        return r ? *r : text;
    }
    bool isPath = (text.rfind("/", 0) == 0 || text.rfind("~/", 0) == 0) && text.find('\n') == std::string::npos;
    if (isPath) return "\u2066" + isolatedPath(text) + "\u2069";
    auto r = escaping(text, [&](char32_t c) { return control(c) || isForeignDirectionControl(c); }, false);
    return "\u2068" + (r ? *r : text) + "\u2069";
}

namespace {

// The characters after which a line may break inside a word of letters: "/", the hyphens and
// dashes, the ellipsis of a shortened path, and a few signs. Inside a path each is followed by
// a word joiner, so the path wraps nowhere, not even in the middle of a hyphenated name.
bool breaksAfter(char32_t c) {
    switch (c) {
    case U'/':
    case U'-':
    case U'|':
    case U'!':
    case U'?':
    case U'\u00AD':
    case U'\u2010':
    case U'\u2012':
    case U'\u2013':
    case U'\u2014':
    case U'\u2026': return true;
    default: return false;
    }
}

}  // namespace

std::string wholePaths(const std::string& text) {
    static const std::string pathStart = "\u2066\u200E";
    std::string out;
    out.reserve(text.size());
    int depth = 0;
    bool afterPart = false;  // a folder's name stands before, in this path
    for (size_t i = 0; i < text.size();) {
        if (depth == 0 && text.compare(i, pathStart.size(), pathStart) == 0) {
            out += pathStart;
            i += pathStart.size();
            depth = 1;
            afterPart = false;
            continue;
        }
        char32_t c;
        const size_t length = decode(text, i, c);
        if (depth > 0) {
            if (c == 0x2066 || c == 0x2067 || c == 0x2068) ++depth;
            if (c == 0x2069 && --depth == 1) afterPart = true;
            if (c == ' ') {
                out += "\u00A0";
                i += length;
                continue;
            }
        }
        out.append(text, i, length);
        // A path longer than a line wraps between two of its parts, never inside a name (nor
        // after the "/" of the root, alone on its line).
        if (depth == 1 && c == '/' && afterPart) out += "\u200B";
        else if (depth > 0 && breaksAfter(c)) out += "\u2060";
        i += length;
    }
    return out;
}

std::string unbrokenName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t c;
        const size_t length = decode(name, i, c);
        if (c == ' ') out += "\u00A0";
        else out.append(name, i, length);
        if (breaksAfter(c)) out += "\u2060";
        i += length;
    }
    return out;
}

std::string withTypedExample(const std::string& sentence, const std::string& example) {
    if (!interfaceIsRightToLeft() || example.empty()) return sentence;
    const auto at = sentence.find(example);
    if (at == std::string::npos) return sentence;
    std::string out = sentence;
    out.replace(at, example.size(), "\u2066" + example + "\u2069");
    return out;
}

std::string displayPath(const std::string& path) {
    if (!interfaceIsRightToLeft() && !mayReorder(path)) return visibleName(path);
    return "\u2066" + isolatedPath(path) + "\u2069";
}

std::string shortenedName(const std::string& name, std::size_t limit) { return visibleName(middleOut(name, limit)); }

std::string shortenedPath(const std::string& path, std::size_t limit) {
    return displayPath(middleOut(path, limit));
}

std::string digits(std::int64_t value, const std::string& locale) {
    static std::mutex lock;
    static std::optional<icu::number::LocalizedNumberFormatter> formatter;
    static std::string formatterLocale;
    std::lock_guard guard(lock);
    if (!formatter || formatterLocale != locale) {
        formatter = icu::number::NumberFormatter::with()
                        .grouping(UNUM_GROUPING_OFF)
                        .precision(icu::number::Precision::integer())
                        .locale(icu::Locale(locale.c_str()));
        formatterLocale = locale;
    }
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = formatter->formatInt(value, status);
    std::string out;
    if (U_SUCCESS(status)) {
        auto text = formatted.toString(status);
        if (U_SUCCESS(status)) text.toUTF8String(out);
    }
    if (out.empty()) out = std::to_string(value);
    return out;
}

std::string byteCount(std::int64_t bytes) {
    if (bytes == 1) return L("1 byte");
    if (bytes > -1000 && bytes < 1000) return L("%@ bytes", digits(bytes, L10n::bundle()->language()));
    // Larger units get more decimals, so a size near a unit boundary still shows a change.
    static const int fractionDigits[] = {0, 1, 2, 2, 2};  // KB, MB, GB, TB, PB
    long double value = static_cast<long double>(bytes) / 1000.0L;
    size_t unit = 0;
    while (unit + 1 < std::size(fractionDigits) && std::fabs(value) >= 999.5L) {
        value /= 1000.0L;
        ++unit;
    }
    std::string number;
    {
        // A list of thousands of rows asks for a size per row: the formatters are made once per
        // language.
        static std::mutex lock;
        static std::string formattersLocale;
        static std::vector<icu::number::LocalizedNumberFormatter> formatters;
        const std::string language = L10n::bundle()->language();
        std::lock_guard guard(lock);
        if (formatters.empty() || formattersLocale != language) {
            formatters.clear();
            for (const int fraction : fractionDigits)
                formatters.push_back(icu::number::NumberFormatter::with()
                                         .precision(icu::number::Precision::maxFraction(fraction))
                                         .locale(icu::Locale(language.c_str())));
            formattersLocale = language;
        }
        UErrorCode status = U_ZERO_ERROR;
        auto formatted = formatters[unit].formatDouble(static_cast<double>(value), status);
        if (U_SUCCESS(status)) {
            auto text = formatted.toString(status);
            if (U_SUCCESS(status)) text.toUTF8String(number);
        }
        if (number.empty()) number = std::to_string(static_cast<long long>(std::llround(value)));
    }
    // The unit keys are spelled out so that the table check sees them.
    switch (unit) {
    case 0: return L("%@ KB", number);
    case 1: return L("%@ MB", number);
    case 2: return L("%@ GB", number);
    case 3: return L("%@ TB", number);
    default: return L("%@ PB", number);
    }
}

bool interfaceIsRightToLeft() {
    int s = rtlState().load(std::memory_order_acquire);
    if (s < 0) {
        auto langs = L10n::bundle()->preferredLocalizations();
        bool rtl = !langs.empty() && (langs.front() == "he" || langs.front() == "ar");
        int expected = -1;
        rtlState().compare_exchange_strong(expected, rtl ? 1 : 0);
        s = rtlState().load(std::memory_order_acquire);
    }
    return s == 1;
}

void setInterfaceIsRightToLeft(bool rtl) { rtlState().store(rtl ? 1 : 0, std::memory_order_release); }

}  // namespace varomel::DisplayText
