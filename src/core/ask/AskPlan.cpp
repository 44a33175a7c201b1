#include "core/ask/AskPlan.h"

#include "core/ask/AskPlanner.h"
#include "core/platform/FileTypes.h"
#include "core/platform/UniqueFd.h"

#include <fcntl.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace varomel {

namespace {

enum class StepClass { changing, readOnly };

template <typename T>
constexpr bool isChanging = std::is_same_v<T, AskPlan::CreateFolder> || std::is_same_v<T, AskPlan::Transfer> ||
                            std::is_same_v<T, AskPlan::Select> || std::is_same_v<T, AskPlan::NewTextFile> ||
                            std::is_same_v<T, AskPlan::Duplicate> || std::is_same_v<T, AskPlan::NewFolderWithItems> ||
                            std::is_same_v<T, AskPlan::Compress> || std::is_same_v<T, AskPlan::Extract> ||
                            std::is_same_v<T, AskPlan::Trash> || std::is_same_v<T, AskPlan::Rename> ||
                            std::is_same_v<T, AskPlan::BatchRename> || std::is_same_v<T, AskPlan::Sync>;

StepClass classOf(const AskPlan::Step& step) {
    return std::visit(
        [](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (isChanging<T>) {
                return StepClass::changing;
            } else if constexpr (std::is_same_v<T, AskPlan::OpenFiles>) {
                // Opening one document is like showing it; anything else may run a program.
                return s.items.size() == 1 && AskPlan::opensAsDocument(s.items.front()) ? StepClass::readOnly
                                                                                        : StepClass::changing;
            } else {
                return StepClass::readOnly;
            }
        },
        step);
}

// The parent of a planned path as text, for the test that a new item lies directly in a folder.
bool liesDirectlyIn(const Path& item, const std::optional<Path>& folder) {
    return folder && item.has_parent_path() && item.parent_path().native() == folder->native() &&
           item.filename() != "." && item.filename() != ".." && !item.filename().empty();
}

// Seconds since 1970 in the shortest exact decimal form, at least one digit after the point.
std::string secondsText(const struct timespec& t) {
    long long whole = t.tv_sec;
    long nanos = t.tv_nsec;
    bool negative = false;
    if (whole < 0) {
        negative = true;
        if (nanos > 0) {
            whole = -(whole + 1);
            nanos = 1'000'000'000 - nanos;
        } else {
            whole = -whole;
        }
    }
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, "%09ld", nanos);
    std::string digits(fraction);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return (negative ? "-" : "") + std::to_string(whole) + "." + digits;
}

// Reads the status of items (links not followed) through their folder: the items of a pane share
// one folder, whose path the system then resolves once rather than once for every item.
class StatusReader {
public:
    bool read(const std::string& path, struct stat& st) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 == path.size()) return ::lstat(path.c_str(), &st) == 0;
        const std::string_view folder(path.data(), slash == 0 ? 1 : slash);
        if (folder != folderPath_) {
            folderPath_.assign(folder);
            folderFd_ = UniqueFd(::open(folderPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        if (!folderFd_) return ::lstat(path.c_str(), &st) == 0;
        return ::fstatat(folderFd_.get(), path.c_str() + slash + 1, &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

private:
    std::string folderPath_;
    UniqueFd folderFd_;
};

}  // namespace

bool AskPlan::isReadOnly() const {
    return std::all_of(steps.begin(), steps.end(),
                       [](const Step& step) { return classOf(step) == StepClass::readOnly; });
}

bool AskPlan::runsAtOnce() const {
    if (isReadOnly()) return true;
    // Besides plans that change nothing, only plans that create new, empty items and select may
    // skip the Run button; every new item must lie directly in the plan's own folder, so that no
    // later change of the planner can create anything elsewhere without the user's say.
    return std::all_of(steps.begin(), steps.end(), [this](const Step& step) {
        if (auto* s = std::get_if<CreateFolder>(&step)) return liesDirectlyIn(s->folder, sourceFolder);
        if (auto* s = std::get_if<NewTextFile>(&step)) return liesDirectlyIn(s->file, sourceFolder);
        return std::holds_alternative<Select>(step);
    });
}

bool AskPlan::opensAsDocument(const Path& item) { return FileTypes::opensAsDocument(item); }

std::vector<Path> AskPlan::placesWritten() const {
    std::vector<Path> result;
    for (const auto& step : steps) {
        std::visit(
            [&](const auto& s) {
                using T = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<T, CreateFolder> || std::is_same_v<T, NewFolderWithItems>)
                    result.push_back(s.folder);
                else if constexpr (std::is_same_v<T, NewTextFile>)
                    result.push_back(s.file);
                else if constexpr (std::is_same_v<T, Transfer> || std::is_same_v<T, Compress> ||
                                   std::is_same_v<T, Extract>)
                    result.push_back(s.into);
                else if constexpr (std::is_same_v<T, Rename>)
                    result.push_back(AskPlanning::childOf(s.item.parent_path(), s.to));
            },
            step);
    }
    return result;
}

bool operator==(const AskPlan::Fingerprint& a, const AskPlan::Fingerprint& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

std::shared_ptr<const std::vector<std::string>> AskPlan::Readings::lines(const ItemList& items, const Read& read) {
    const std::lock_guard lock(mutex_);
    auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& k) { return k.origins == items.origins(); });
    if (kept == kept_.end()) {
        // The pane's items and selections are the lists plans pick from; a list made for one plan
        // alone is seldom met again, so only the newest few are kept.
        if (kept_.size() == 4) kept_.erase(kept_.begin());
        kept_.push_back({items.origins(), std::make_shared<std::vector<std::string>>(items.origins()->size())});
        kept = kept_.end() - 1;
    }
    auto& lines = *kept->lines;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Only this lock's holder writes a line, and a line once written never changes: plans
        // that share the list read their own lines while others are being added.
        std::string& line = lines[items.origin(i)];
        if (line.empty()) line = read(items[i].native());
    }
    return kept->lines;
}

AskPlan::Fingerprint AskPlan::currentFingerprint(Readings* readings) const {
    Fingerprint fingerprint;
    std::vector<std::string>& lines = fingerprint.more_;
    const std::vector<Path> written = placesWritten();
    StatusReader reader;
    auto read = [&](const std::string& path) {
        struct stat st;
        std::string line;
        if (!reader.read(path, st)) {
            line.reserve(path.size() + 8);
            line += path;
            line += " missing";
            return line;
        }
        // The identity catches an item swapped for another of the same size and time.
        line.reserve(path.size() + 64);
        line += path;
        line += S_ISDIR(st.st_mode) ? " folder " : " file ";
        line += std::to_string(st.st_size);
        line += ' ';
        line += secondsText(st.st_mtim);
        line += ' ';
        line += std::to_string(static_cast<unsigned long long>(st.st_dev));
        line += ':';
        line += std::to_string(static_cast<unsigned long long>(st.st_ino));
        return line;
    };
    if (readings && !items.empty()) {
        fingerprint.kept_ = readings->lines(items, read);
        fingerprint.items_ = items;
    } else {
        lines.reserve(items.size() + written.size());
        for (const auto& item : items) lines.push_back(read(item.native()));
    }
    for (const auto& place : written) lines.push_back(read(place.native()));
    return fingerprint;
}

}  // namespace varomel
