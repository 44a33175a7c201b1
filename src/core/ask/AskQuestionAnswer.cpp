/*
 * Composes the text that answers a question about the panes. The answer method picks how deep to
 * gather, then hands one shared reading context to the routine for the question's kind, which
 * gathers the items and appends its lines after the opening reach line. All parts draw on a single
 * budget, so what an earlier part spends is gone for the later ones. Cancellation is checked
 * before and after the work, and a cancelled answer yields no lines, not a partial result.
 */
#include "core/ask/AskPlan.h"
#include "core/ask/AskQuestion.h"

#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/TimeTolerance.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace varomel {

namespace {

using Entries = std::vector<AskQuestion::Entry>;

struct Gathering {
    bool enterFolders;
    bool measurePackages;
};

// Decides how deep each kind looks. A total size enters folders even when subfolders were not
// asked for, since a folder's size is only known from the files inside it; reachLine words its
// sentence to match.
Gathering gatheringOf(AskQuestion::Kind kind, bool includeSubfolders) {
    switch (kind) {
        case AskQuestion::Kind::count: return {includeSubfolders, false};
        case AskQuestion::Kind::totalSize: return {true, true};
        case AskQuestion::Kind::largest:
        case AskQuestion::Kind::smallest:
        case AskQuestion::Kind::compare: return {includeSubfolders, true};
        case AskQuestion::Kind::newest:
        case AskQuestion::Kind::oldest: return {includeSubfolders, false};
    }
    return {includeSubfolders, false};
}

// Medium date and short time, in the interface language and the process's time zone.
class DateText {
public:
    DateText()
        : format_(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort,
                                                          icu::Locale(L10n::bundle()->language().c_str()))) {}

    std::string operator()(std::chrono::system_clock::time_point date) const {
        // The ICU factory may give no format; the date is then left empty instead of dereferencing
        // null.
        if (!format_) return {};
        using namespace std::chrono;
        // ICU dates count milliseconds since 1970, so the clock's finer ticks are cut down first.
        auto millis = duration_cast<milliseconds>(date.time_since_epoch()).count();
        icu::UnicodeString text;
        format_->format(static_cast<UDate>(millis), text);
        std::string out;
        text.toUTF8String(out);
        return out;
    }

private:
    std::unique_ptr<icu::DateFormat> format_;
};

// Adds a size without signed overflow by comparing against the room left before adding. With a
// total 5 below the maximum and a size of 10, the limit lies 10 below the maximum, the total
// exceeds it, and the maximum is returned. A negative size adds nothing.
std::int64_t saturatingSum(std::int64_t total, std::int64_t size) {
    // A sparse file may claim exabytes; the sum stays at the largest value instead of wrapping.
    if (size > 0 && total > std::numeric_limits<std::int64_t>::max() - size)
        return std::numeric_limits<std::int64_t>::max();
    return total + std::max<std::int64_t>(size, 0);
}

// Whether two modification times are further apart than volumes that keep times coarsely may
// shift them (a time never read is as far back as time goes, so no difference may overflow).
bool farApart(std::chrono::system_clock::time_point a, std::chrono::system_clock::time_point b) {
    using namespace std::chrono;
    // Long double keeps the subtraction from overflowing: the earliest time minus a present one
    // would not fit in 64 bits.
    auto ns = [](system_clock::time_point t) {
        return static_cast<long double>(duration_cast<nanoseconds>(t.time_since_epoch()).count());
    };
    long double difference = ns(a) - ns(b);
    auto tolerance = static_cast<long double>(modificationTimeTolerance);
    // A difference of exactly the tolerance still counts as the same time.
    return difference > tolerance || difference < -tolerance;
}

// A file and a folder of the same path always differ, while two folders never do, because
// differences below them show up as entries of their own when subfolders are read. Files differ by
// size or by a clearly different time; their contents are not read.
bool differ(const AskQuestion::Entry& left, const AskQuestion::Entry& right) {
    if (left.isFolder != right.isFolder) return true;
    if (left.isFolder) return false;
    return left.size != right.size || farApart(left.date, right.date);
}

// An item's path below the folder asked about: isolated part by part where it could be turned
// round, so that "Reports/2026" reads in its own order inside a right-to-left line and the view
// keeps each name whole on one line.
std::string shownItemPath(const std::string& path) { return DisplayText::displayPath(path); }

// Lists the first maxListed paths and sums up the rest: 13 paths give ten bullets and "and 3
// more", while exactly ten give no extra line.
void addPathList(std::vector<std::string>& lines, const std::vector<std::string>& paths) {
    for (std::size_t i = 0; i < paths.size() && i < static_cast<std::size_t>(AskQuestion::maxListed); ++i)
        lines.push_back("  \u2022 " + shownItemPath(paths[i]));
    if (paths.size() > static_cast<std::size_t>(AskQuestion::maxListed))
        lines.push_back("  " + L("and %lld more", static_cast<long long>(paths.size()) - AskQuestion::maxListed));
}

// What one answer reads with: its question, how it gathers, and the budget its parts share.
struct Reading {
    // Most members are references to the caller's objects, so a reading must not outlive the
    // answer call that builds it. Spending through one part lowers the budget seen by the next.
    const AskQuestion& question;
    Gathering how;
    std::int64_t& budget;
    std::int64_t& cloudOnly;
    const CancellationToken& cancellation;
    const std::shared_ptr<FileSystem>& fileSystem;

    Entries entriesOf(const AskQuestion::Part& part) const {
        return question.entries(part, how.enterFolders, budget, how.measurePackages, cloudOnly, cancellation, fileSystem);
    }
    // Only files carry sizes and dates of their own; folders count through what is below them.
    void eachFile(const AskQuestion::Part& part, const std::function<void(const AskQuestion::Met&)>& sink) const {
        // Items are examined here, so that every file passed on carries the status its size and
        // date come from. Folders are still walked and still cost budget; they are merely not
        // handed to the sink.
        question.gather(part, how.enterFolders, true, budget, cancellation, fileSystem, [&](const AskQuestion::Met& met) {
            if (!met.isFolder()) sink(met);
        });
    }
};

void addCounts(const Reading& r, std::vector<std::string>& lines) {
    for (const auto& part : r.question.parts) {
        long long fileCount = 0, folderCount = 0;
        // Counting asks for no examination, as only the difference between file and folder
        // matters.
        r.question.gather(part, r.how.enterFolders, false, r.budget, r.cancellation, r.fileSystem,
                          [&](const AskQuestion::Met& met) { ++(met.isFolder() ? folderCount : fileCount); });
        const std::string label = r.question.label(part);
        // Folders pass the gathering whatever the patterns say, so their number would not describe
        // the matches; a pattern question therefore reports files only.
        if (!part.patterns.empty() && part.scope == AskIntent::Scope::matching)
            lines.push_back(L("%@: %@", label, L("%lld files", fileCount)));
        else
            lines.push_back(L("%@: %@ and %@", label, L("%lld files", fileCount), L("%lld folders", folderCount)));
    }
}

void addTotalSizes(const Reading& r, std::vector<std::string>& lines) {
    for (const auto& part : r.question.parts) {
        std::int64_t total = 0;
        long long fileCount = 0;
        r.eachFile(part, [&](const AskQuestion::Met& met) {
            // Sizes are added as the items arrive, without storing entries, so memory does not
            // grow with the number of files.
            total = saturatingSum(total, met.size());
            ++fileCount;
        });
        lines.push_back(L("%@: %@ in %@", r.question.label(part), DisplayText::byteCount(total), L("%lld files", fileCount)));
    }
}

// The largest, smallest, newest or oldest files of each part, as many as the question's limit.
void addRanked(const Reading& r, std::vector<std::string>& lines) {
    using Kind = AskQuestion::Kind;
    const AskQuestion& q = r.question;
    const bool bySize = q.kind == Kind::largest || q.kind == Kind::smallest;
    DateText dateText;
    for (const auto& part : q.parts) {
        Entries found;
        r.eachFile(part, [&](const AskQuestion::Met& met) { found.push_back(met.entry()); });
        // The sort is stable, so files with equal sizes or dates keep the order in which they were
        // met. Everything found is sorted first and the limit applied afterwards, since the last
        // file met may rank highest.
        std::stable_sort(found.begin(), found.end(), [&](const AskQuestion::Entry& a, const AskQuestion::Entry& b) {
            switch (q.kind) {
                case Kind::largest: return a.size > b.size;
                case Kind::smallest: return a.size < b.size;
                case Kind::newest: return a.date > b.date;
                default: return a.date < b.date;
            }
        });
        lines.push_back(L("%@:", q.label(part)));
        if (found.empty()) lines.push_back("  " + L("No files"));
        // The index is compared as a signed number, so a limit of zero or less prints the heading
        // without any files.
        for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < q.limit; ++i) {
            const AskQuestion::Entry& entry = found[i];
            // With subfolders, the relative path tells apart files of the same name in different
            // folders; otherwise the bare name is enough.
            std::string name = q.includeSubfolders ? entry.relative : lastPathComponent(entry.url.native());
            const auto number = DisplayText::digits(static_cast<std::int64_t>(i + 1), L10n::bundle()->language());
            lines.push_back("  " + number + ". " + shownItemPath(name) + " \u2014 " +
                            (bySize ? DisplayText::byteCount(entry.size) : dateText(entry.date)));
        }
    }
}

// What only one pane holds, what both hold but differently, and what is the same in both.
void addComparison(const Reading& r, std::vector<std::string>& lines) {
    // A comparison needs exactly two parts, left pane first; with any other number only the reach
    // line remains.
    if (r.question.parts.size() != 2) return;
    // Paths compare by bytes: two spellings of one accented name are two files here.
    auto mapOf = [](const Entries& all) {
        std::map<std::string, AskQuestion::Entry> map;
        // The relative path is the key, which lets items under different pane folders meet. If two
        // entries share one, the first met stays, because emplace does not overwrite.
        for (const auto& entry : all) map.emplace(entry.relative, entry);
        return map;
    };
    // The left side is gathered first and so spends the shared budget first.
    auto left = mapOf(r.entriesOf(r.question.parts[0]));
    auto right = mapOf(r.entriesOf(r.question.parts[1]));
    std::vector<std::string> onlyLeft, onlyRight, different;
    std::size_t inBoth = 0;
    for (const auto& [path, entry] : left) {
        auto other = right.find(path);
        if (other == right.end()) {
            onlyLeft.push_back(path);
        } else {
            ++inBoth;
            // A differing path is counted in inBoth as well, which is why the final line
            // subtracts. With a, b, c on the left, b, c, d on the right and c changed, inBoth is
            // 2, different holds 1, and 1 is the same.
            if (differ(entry, other->second)) different.push_back(path);
        }
    }
    for (const auto& [path, entry] : right)
        if (!left.count(path)) onlyRight.push_back(path);
    // The maps keep their keys in byte order, which is code-point order for UTF-8.
    lines.push_back(L("Only in the left pane: %@", L("%lld items", static_cast<long long>(onlyLeft.size()))));
    addPathList(lines, onlyLeft);
    lines.push_back(L("Only in the right pane: %@", L("%lld items", static_cast<long long>(onlyRight.size()))));
    addPathList(lines, onlyRight);
    lines.push_back(L("In both, but different: %@", L("%lld items", static_cast<long long>(different.size()))));
    addPathList(lines, different);
    lines.push_back(L("The same in both: %@", L("%lld items", static_cast<long long>(inBoth - different.size()))));
}

}  // namespace

std::string AskQuestion::reachLine() const {
    // Total sizes enter folders regardless of the subfolder setting, so the wording depends on
    // whether a root is a real folder. The roots are examined only until the first one is found,
    // and not at all when subfolders are included. A link to a folder does not count as one,
    // matching how gathering treats it.
    if (kind == Kind::totalSize) {
        bool anyFolder = includeSubfolders;
        for (const auto& part : parts)
            for (const auto& root : part.roots) {
                if (anyFolder) break;
                struct stat st;
                anyFolder = ::lstat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
        return anyFolder ? L("Folders are counted with everything in them.") : L("Only the items directly in the folder.");
    }
    return includeSubfolders ? L("Including everything in the subfolders.")
                             : L("Only the items directly in the folder, not in its subfolders.");
}

std::string AskQuestion::label(const Part& part) const {
    std::string path = AskPlan::displayPath(part.folder, home);
    bool left = part.side == AskContext::Side::left;
    if (part.scope == AskIntent::Scope::selection)
        return left ? L("Selected in the left pane (%@)", path) : L("Selected in the right pane (%@)", path);
    // A matching scope without patterns falls through to the plain pane heading. Patterns are
    // joined for display, so *.jpg and *.png read as "*.jpg; *.png".
    if (part.scope == AskIntent::Scope::matching && !part.patterns.empty()) {
        std::string patterns;
        for (const auto& pattern : part.patterns) patterns += (patterns.empty() ? "" : "; ") + pattern;
        patterns = DisplayText::visibleText(patterns);
        return left ? L("%@ in the left pane (%@)", patterns, path) : L("%@ in the right pane (%@)", patterns, path);
    }
    return left ? L("Left pane (%@)", path) : L("Right pane (%@)", path);
}

std::vector<std::string> AskQuestion::answer(const CancellationToken& cancellation, std::int64_t allowance,
                                             const std::shared_ptr<FileSystem>& fileSystem) const {
    std::int64_t budget = allowance;
    std::int64_t cloudOnly = 0;
    if (cancellation.isCancelled()) return {};
    std::vector<std::string> lines{reachLine()};
    const Reading reading{*this, gatheringOf(kind, includeSubfolders), budget, cloudOnly, cancellation, fileSystem};
    switch (kind) {
        case Kind::count: addCounts(reading, lines); break;
        case Kind::totalSize: addTotalSizes(reading, lines); break;
        case Kind::largest:
        case Kind::smallest:
        case Kind::newest:
        case Kind::oldest: addRanked(reading, lines); break;
        case Kind::compare: addComparison(reading, lines); break;
    }
    // The token may have been raised midway, leaving incomplete lines that must not be shown as an
    // answer.
    if (cancellation.isCancelled()) return {};
    if (budget <= 0) lines.push_back(L("Stopped after %lld items; the answer covers only those.", allowance));
    return lines;
}

}  // namespace varomel
