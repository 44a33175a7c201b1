#include "app/selftest/Showcase.h"

#include "core/localization/DisplayText.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace varomel::app::Showcase {

namespace {

[[noreturn]] void failWith(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A folder of the tree: made here, or already made by an earlier entry of this run. Anything
// else at the name (a file, a link) is refused rather than entered.
void makeFolder(const Path& folder) {
    if (::mkdir(folder.c_str(), 0755) == 0) return;
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
    failWith(error, "cannot make the folder " + shown(folder));
}

void makeFolders(const Path& demo, const Path& relative) {
    Path folder = demo;
    for (const auto& part : relative) {
        folder /= part;
        makeFolder(folder);
    }
}

void writeAll(int fd, const std::string& text, const Path& file) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failWith(n < 0 ? errno : EIO, "cannot write " + shown(file));
        done += static_cast<std::size_t>(n);
    }
}

// Zeros are a length, not data: the file stays sparse and costs next to no disk.
void makeFile(const Path& file, const DemoEntry& entry) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) failWith(errno, "cannot create " + shown(file));
    try {
        if (auto text = demoText(file.filename().native())) writeAll(fd, *text, file);
        else if (::ftruncate(fd, entry.size) != 0) failWith(errno, "cannot write " + shown(file));
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) failWith(errno, "cannot write " + shown(file));
}

// Linux keeps no settable creation date; the modification time carries the age.
void setModified(const Path& item, std::chrono::system_clock::time_point now, double ageDays) {
    using namespace std::chrono;
    const long long nanoseconds = duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() -
                                  std::llround(ageDays * 86400.0 * 1e9);
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
    times[1].tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    if (times[1].tv_nsec < 0) {
        times[1].tv_nsec += 1'000'000'000;
        times[1].tv_sec -= 1;
    }
    if (::utimensat(AT_FDCWD, item.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        failWith(errno, "cannot set the date of " + shown(item));
}

}  // namespace

const std::vector<DemoEntry>& demoEntries() {
    static const std::vector<DemoEntry> entries{
        {"Projects/Brand Assets/Logo.svg", 48000, 40},
        {"Projects/Brand Assets/Colors.pdf", 1200000, 40},
        {"Projects/Brand Assets/Typeface Specimen.pdf", 3400000, 38},
        {"Projects/Client Proposals/Proposal – Harbor Cafe.pdf", 2100000, 12},
        {"Projects/Client Proposals/Proposal – Westbrook.docx", 640000, 9},
        {"Projects/Client Proposals/הצעת מחיר – סטודיו.pdf", 820000, 6},
        {"Projects/Photos 2026/Workshop 01.jpg", 6800000, 21},
        {"Projects/Photos 2026/Workshop 02.jpg", 7200000, 21},
        {"Projects/Photos 2026/Workshop 03.jpg", 6500000, 21},
        {"Projects/Photos 2026/Team Offsite.heic", 4100000, 15},
        {"Projects/Website/index.html", 18000, 2},
        {"Projects/Website/styles.css", 9400, 2},
        {"Projects/Website/hero.png", 2600000, 3},
        {"Projects/Video Edits/Launch Teaser.mov", 38000000, 5},
        {"Projects/Budget 2026.xlsx", 210000, 1},
        {"Projects/Meeting Notes.md", 7300, 0.2},
        {"Projects/Roadmap.pdf", 1450000, 4},
        {"Projects/Release Notes.txt", 5100, 0.5},
        {"Projects/סיכום פגישה.docx", 96000, 3},
        {"Projects/Old Drafts.zip", 12400000, 30},
        {"Backup/Projects 2025/", 0, 120},
        {"Backup/Invoices/Invoice 1041.pdf", 180000, 60},
        {"Backup/Invoices/Invoice 1042.pdf", 175000, 31},
        {"Backup/Contracts/", 0, 90},
        {"Backup/Budget 2026.xlsx", 205000, 8},
        {"Backup/Roadmap.pdf", 1450000, 8},
        {"Backup/Meeting Notes.md", 6900, 8},
        {"Backup/Brand Guide.pdf", 5600000, 45},
    };
    return entries;
}

std::optional<std::string> demoText(const std::string& fileName) {
    if (fileName == "Release Notes.txt")
        return "Release Notes — Website refresh\n"
               "\n"
               "• New home page layout with a larger hero image\n"
               "• Faster image loading on slow connections\n"
               "• Fixed: the contact form kept old entries after sending\n"
               "• Fixed: dark mode colors in the footer\n"
               "\n"
               "Next: translate the pricing page and add the FAQ.";
    if (fileName == "Meeting Notes.md")
        return "# Weekly sync\n"
               "\n"
               "- Budget 2026: final numbers by Friday\n"
               "- Roadmap: move the launch teaser to week 46\n"
               "- Photos from the workshop are in Projects/Photos 2026";
    return std::nullopt;
}

DemoExists::DemoExists(const Path& demo)
    : std::runtime_error("Showcase: " + shown(demo) + " already exists; remove it first.") {}

Path demoFolder(const Path& home) { return home / "Varomel Demo"; }

void makeDemo(const Path& demo, std::chrono::system_clock::time_point now) {
    if (::mkdir(demo.c_str(), 0755) != 0) {
        if (errno == EEXIST) throw DemoExists(demo);
        failWith(errno, "cannot make the folder " + shown(demo));
    }
    for (const auto& entry : demoEntries()) {
        std::string relative = entry.path;
        const bool isFolder = relative.back() == '/';
        if (isFolder) relative.pop_back();
        const Path location = demo / relative;
        makeFolders(demo, Path(relative).parent_path());
        if (isFolder) makeFolder(location);
        else makeFile(location, entry);
        setModified(location, now, entry.ageDays);
    }
}

}  // namespace varomel::app::Showcase
