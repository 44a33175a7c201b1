/*
 * Finds a standard folder by scanning user-dirs.dirs line by line for one key. path picks the key
 * from the table, configFolder says where the file lies, and valueOf parses each line into a path
 * or nothing. The file is read again at each call, so no state is kept between calls.
 */
#include "core/platform/StandardFolders.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace varomel::StandardFolders {

namespace {

struct Entry {
    std::string_view key;
    std::string_view english;
};

// Indexed by the value of Folder, so the rows must keep the order of that enum: Folder::music is 3
// and picks XDG_MUSIC_DIR.
constexpr std::array<Entry, 8> entries{{
    {"XDG_DESKTOP_DIR", "Desktop"},
    {"XDG_DOCUMENTS_DIR", "Documents"},
    {"XDG_DOWNLOAD_DIR", "Downloads"},
    {"XDG_MUSIC_DIR", "Music"},
    {"XDG_PICTURES_DIR", "Pictures"},
    {"XDG_VIDEOS_DIR", "Videos"},
    {"XDG_TEMPLATES_DIR", "Templates"},
    {"XDG_PUBLICSHARE_DIR", "Public"},
}};

Path configFolder(const Path& home, const std::optional<Path>& configHome) {
    if (configHome) return *configHome;
    // As the base directory rules say, a relative value is ignored.
    if (const char* env = std::getenv("XDG_CONFIG_HOME"); env && env[0] == '/') return env;
    return home / ".config";
}

// The value of one line `KEY="$HOME/Name"` or `KEY="/absolute/path"`, with the backslash escapes
// of the shell's double quotes removed; nothing for any other form.
std::optional<Path> valueOf(std::string_view line, std::string_view key, const Path& home) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, key.size()) != key) return std::nullopt;
    line.remove_prefix(key.size());
    // The equals sign and quote must follow the key directly, which also turns away a longer key
    // that merely starts with this one.
    if (line.size() < 2 || line.front() != '=' || line[1] != '"') return std::nullopt;
    line.remove_prefix(2);
    std::string text;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // The escaped character is taken as it stands, so \" adds a quote to the text instead of
        // ending the value.
        if (c == '\\' && i + 1 < line.size()) {
            text += line[++i];
        } else if (c == '"') {
            closed = true;
            break;
        } else {
            text += c;
        }
    }
    if (!closed) return std::nullopt;
    if (text == "$HOME") return home;
    // Extra slashes are dropped because joining an absolute path would replace home:
    // "$HOME//Music" leaves "Music" and gives home/Music.
    if (text.rfind("$HOME/", 0) == 0) {
        std::string rest = text.substr(6);
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        if (rest.empty()) return home;
        return home / rest;
    }
    if (!text.empty() && text.front() == '/') return Path(text);
    return std::nullopt;
}

}  // namespace

Path path(Folder folder, const Path& home, const std::optional<Path>& configHome) {
    const Entry& entry = entries[static_cast<std::size_t>(folder)];
    // A file that cannot be opened yields no lines, so the English name is used.
    std::ifstream file(configFolder(home, configHome) / "user-dirs.dirs");
    std::optional<Path> found;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line.front() == '#') continue;
        // The last setting of a key counts, as when the shell reads the file.
        if (auto value = valueOf(line, entry.key, home)) found = std::move(value);
    }
    if (found) {
        // Normalizing keeps a trailing slash, which would leave the path without a last name:
        // "/data/Music/" becomes "/data/Music", while "/" stays whole.
        std::string normal = found->lexically_normal().native();
        while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
        return normal;
    }
    return home / std::string(entry.english);
}

Path applications() { return "/usr/share/applications"; }

}  // namespace varomel::StandardFolders
