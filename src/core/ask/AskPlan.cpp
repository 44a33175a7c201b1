#include "core/ask/AskPlan.h"

#include "core/ask/AskPlanner.h"
#include "core/platform/FileTypes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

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

std::vector<Path> AskPlan::targets() const {
    std::vector<Path> result = items;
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

std::vector<std::string> AskPlan::currentFingerprint() const {
    std::vector<std::string> lines;
    for (const auto& target : targets()) {
        const std::string& path = target.native();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            lines.push_back(path + " missing");
            continue;
        }
        // The identity catches an item swapped for another of the same size and time.
        lines.push_back(path + (S_ISDIR(st.st_mode) ? " folder " : " file ") + std::to_string(st.st_size) + " " +
                        secondsText(st.st_mtim) + " " + std::to_string(static_cast<unsigned long long>(st.st_dev)) +
                        ":" + std::to_string(static_cast<unsigned long long>(st.st_ino)));
    }
    return lines;
}

}  // namespace varomel
