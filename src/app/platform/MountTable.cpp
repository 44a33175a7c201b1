/*
 * Reads the kernel's list of mounts and answers which mount holds a path and what to call that
 * volume. current() feeds the text of the list to parse(), whose entries go to containing(), and
 * the entry found there can go to volumeName(). Names arrive escaped in two different ways, by the
 * kernel and by udev, and are decoded here before they are compared or returned.
 */
#include "app/platform/MountTable.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace varomel::app::MountTable {

namespace {

// The kernel writes space, tab, newline and backslash in names as three octal digits.
std::string unescape(const std::string& field) {
    auto octal = [&](size_t i) { return field[i] >= '0' && field[i] <= '7'; };
    std::string out;
    for (size_t k = 0; k < field.size(); ++k) {
        // Needs three octal digits after the backslash, else the backslash is kept as it is.
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (field[k] == '\\' && k + 3 < field.size() && octal(k + 1) && octal(k + 2) && octal(k + 3)) {
            out.push_back(static_cast<char>((field[k + 1] - '0') * 64 + (field[k + 2] - '0') * 8 + (field[k + 3] - '0')));
            k += 3;
        } else {
            out.push_back(field[k]);
        }
    }
    return out;
}

// udev writes unsafe bytes of labels as "\xHH".
std::string unescapeLabel(const std::string& name) {
    // The value of a hex digit, or -1 for any other character; "\x20" gives 2 * 16 + 0 = 32, a
    // space.
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::string out;
    for (size_t k = 0; k < name.size(); ++k) {
        if (name[k] == '\\' && k + 3 < name.size() && name[k + 1] == 'x' && hex(name[k + 2]) >= 0 && hex(name[k + 3]) >= 0) {
            out.push_back(static_cast<char>(hex(name[k + 2]) * 16 + hex(name[k + 3])));
            k += 3;
        } else {
            out.push_back(name[k]);
        }
    }
    return out;
}

bool isWithin(const std::string& path, const std::string& mountPoint) {
    if (mountPoint == "/") return !path.empty() && path[0] == '/';
    // The prefix must end at a whole name: "/mnt/usb2" starts with "/mnt/usb" but is not within
    // it. The root is handled above because its own slash is already the separator.
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

}  // namespace

std::vector<Entry> parse(const std::string& mountinfo) {
    std::vector<Entry> entries;
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string field; fields >> field;) parts.push_back(field);
        // id, parent, major:minor, root, mount point, options, optional fields…, "-", type, source
        size_t separator = 6;
        while (separator < parts.size() && parts[separator] != "-") ++separator;
        // The number of optional fields varies, so type and source are found from the "-": with
        // one optional field it is part 7, the type 8 and the source 9. A line that lacks any of
        // these is skipped.
        if (parts.size() < 5 || separator + 2 >= parts.size()) continue;
        Entry entry{unescape(parts[4]), unescape(parts[separator + 2]), parts[separator + 1]};
        entry.root = unescape(parts[3]);
        entry.device = parts[2];
        // Joins the options of the mount with those of the file system, so isReadOnly() sees "ro"
        // from either.
        entry.options = parts[5] + (separator + 3 < parts.size() ? "," + parts[separator + 3] : std::string());
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool Entry::isReadOnly() const {
    std::istringstream list(options);
    // Compares whole options, so "errors=remount-ro" does not count as read-only.
    for (std::string option; std::getline(list, option, ',');)
        if (option == "ro") return true;
    return false;
}

std::vector<Entry> current() {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    // If the file cannot be opened the text stays empty, and so does the list.
    text << in.rdbuf();
    return parse(text.str());
}

std::optional<Entry> containing(const std::filesystem::path& path, const std::vector<Entry>& entries) {
    const Entry* best = nullptr;
    for (const auto& entry : entries) {
        // The longest mount point wins: "/home/a" is within both "/" and "/home", and "/home" is
        // taken. This compares text only, so links in the path are not followed.
        if (!isWithin(path.native(), entry.mountPoint.native())) continue;
        // A later mount on the same point hides the earlier one.
        if (!best || entry.mountPoint.native().size() >= best->mountPoint.native().size()) best = &entry;
    }
    return best ? std::optional<Entry>(*best) : std::nullopt;
}

std::string volumeName(const Entry& entry, const std::filesystem::path& labelsFolder) {
    std::error_code ec;
    if (!entry.source.empty() && entry.source[0] == '/') {
        auto device = std::filesystem::weakly_canonical(entry.source, ec);
        for (std::filesystem::directory_iterator it(labelsFolder, ec), end; !ec && it != end; it.increment(ec)) {
            // Has its own error code because ec ends the loop: one bad link must not stop the
            // search through the others.
            std::error_code linkError;
            auto target = std::filesystem::weakly_canonical(it->path(), linkError);
            if (!linkError && target == device) return unescapeLabel(it->path().filename().native());
        }
    }
    auto name = entry.mountPoint.filename().native();
    // The root has no last name, so its whole path "/" is used.
    return name.empty() ? entry.mountPoint.native() : name;
}

}  // namespace varomel::app::MountTable
