#include "core/zip/DOSDate.h"

#include <ctime>

namespace varomel::DOSDate {

Words encode(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) {
        tm = std::tm{};
        tm.tm_year = 80;
        tm.tm_mday = 1;
    }
    int year = tm.tm_year + 1900;
    if (year > 2107) {
        // Seven bits of year end in 2107: keep the archive's order by storing its last moment.
        return {static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29),
                static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31)};
    }
    // 1980 with the month and day of an older date would be a made-up time that sorts wrongly.
    if (year < 1980) return {0, static_cast<std::uint16_t>((1 << 5) | 1)};
    Words w;
    w.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    w.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return w;
}

Words encode(std::chrono::system_clock::time_point when) {
    return encode(std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count());
}

std::optional<std::chrono::system_clock::time_point> decode(std::uint16_t time, std::uint16_t date) {
    // Day 0 of month 0: writers that know no time leave the words empty, and normalising them
    // would make up 30 November 1979.
    if (date == 0) return std::nullopt;
    std::tm tm{};
    tm.tm_year = 80 + ((date >> 9) & 0x7F);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = (time >> 11) & 0x1F;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    // -1 is also one second before the epoch, which no DOS date can name, so it is only an error.
    if (t == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(t);
}

}  // namespace varomel::DOSDate
