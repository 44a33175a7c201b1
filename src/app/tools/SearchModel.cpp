/*
 * Runs file searches in the background and keeps their matches as rows. start() and searchTag()
 * prepare the options and run() begins the search, whose batches come back through whileCurrent()
 * and are appended. Sizes and dates are usually read later, when shown() or sortSize() asks for
 * them. `results_` and `unread_` run in parallel, one state for each row, and `token_` tells the
 * current search from earlier ones. Background work gets copies of the rows, never the rows
 * themselves.
 */
#include "app/tools/SearchModel.h"

#include "app/access/FolderAccess.h"
#include "app/kit/BackgroundPool.h"
#include "core/localization/DisplayText.h"
#include "core/listing/DirectoryReader.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/tools/FileTags.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace varomel::app {

namespace {

bool isBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

std::string inSentence(const std::string& text) { return DisplayText::isolatedArgument(text); }

// A missing size marks a file whose status is still to be read; a folder needs none.
bool statusUnread(const FileItem& item) { return !item.isDirectory && !item.size; }

}  // namespace

SearchModel::SearchModel(const Path& folder, SearchOwner owner, QObject* parent)
    : QObject(parent), root(folder.native()), status_(L("Enter a name or pattern such as *.pdf;*.docx")), owner_(std::move(owner)) {}

SearchModel::~SearchModel() {
    if (token_) token_->cancel();
}

void SearchModel::setStatus(std::string status) {
    status_ = std::move(status);
    Q_EMIT stateChanged();
}

void SearchModel::start() {
    stop();
    const Path& home = FolderAccess::homeDirectory();
    const auto folder = PathTools::expandUserPath(root, home, home);
    if (!folder || !PathTools::isDirectory(*folder)) {
        // Rows of an earlier search under this sentence would pass for its results.
        clearRows();
        tag_.reset();
        Q_EMIT resultsReset();
        return setStatus(L("The folder “%@” doesn’t exist.", inSentence(root)));
    }
    // A blank pattern starts nothing, and the rows of the earlier search stay.
    if (isBlank(pattern)) return;
    tag_.reset();
    // The pattern as typed: blanks around a word are part of what a name must contain.
    FileSearchOptions options(pattern, includeHidden, false, maxResults);
    if (searchContents) options.mode = FileSearchMode::contents;
    run(*folder, std::move(options), Kind::folder);
}

void SearchModel::searchTag(const std::string& name) {
    stop();
    // Set before run(), which puts the name into its status.
    tag_ = name;
    FileSearchOptions options("", includeHidden, false, maxResults);
    options.mode = FileSearchMode::tag;
    options.tags = {name};
    // A colour label counts under its English name and under the title it is shown with.
    for (const auto& label : FileTags::colorLabels())
        if (L(label) == name || label == name) options.tags = {label, L(label)};
    // The folder field shows where the tag is looked for.
    root = FolderAccess::homeDirectory().native();
    Q_EMIT fieldsChanged();
    run(FolderAccess::homeDirectory(), std::move(options), Kind::tag);
}

// `apply` runs on the application's thread, and only if the model still exists and `token` is
// still its own. Once run() has stored a new token, whatever an earlier search delivers is dropped
// here.
void SearchModel::whileCurrent(QPointer<SearchModel> model, std::shared_ptr<CancellationToken> token,
                               std::function<void(SearchModel&)> apply) {
    runOnThreadOf(QCoreApplication::instance(), [model, token = std::move(token), apply = std::move(apply)] {
        if (model && model->token_ == token) apply(*model);
    });
}

// The flags are reset too: a status pass of the earlier search may have its delivery dropped, and
// would then never clear them itself.
void SearchModel::clearRows() {
    results_.clear();
    unread_.clear();
    shownWaiting_.clear();
    readingStatuses_ = readAgain_ = false;
}

// Returns the row at once, perhaps still without size and date; statusesRead() tells when they
// have come. `row` must be a valid index.
const FileItem& SearchModel::shown(int row) {
    const auto at = static_cast<size_t>(row);
    if (unread_[at] == unread) {
        // Read on a thread: a volume that stopped answering after the search must not stop the
        // window (and the main window with it). The rows painted in one pass go together.
        unread_[at] = reading;
        shownWaiting_.push_back(at);
        // Only the first waiting row queues a call, which takes the whole list: 30 rows painted
        // together make one background read. Emptying the list lets the next paint queue another.
        if (shownWaiting_.size() == 1)
            QMetaObject::invokeMethod(this, [this] { readRows(std::exchange(shownWaiting_, {}), false); }, Qt::QueuedConnection);
    }
    return results_[at];
}

// No value means not read yet, or a row that has no size, such as a folder.
std::optional<std::int64_t> SearchModel::sortSize(int row) {
    const auto at = static_cast<size_t>(row);
    if (unread_[at] == read) return results_[at].size;
    // Sorted by size: the matches still to come are read by the search itself.
    statusWanted_->store(true);
    if (unread_[at] == unread) readStatuses();
    return std::nullopt;
}

// One pass over all rows at a time. If 200 matches arrive while 500 are being read, a further call
// only sets `readAgain_`, and the pass that follows the first takes the 200.
void SearchModel::readStatuses() {
    if (readingStatuses_) {
        readAgain_ = true;
        return;
    }
    std::vector<size_t> rows;
    for (size_t i = 0; i < results_.size(); ++i)
        if (unread_[i] == unread) {
            // Marked before the read starts, so that shown() does not ask for the same row again.
            unread_[i] = reading;
            rows.push_back(i);
        }
    if (rows.empty()) return;
    readingStatuses_ = true;
    readRows(std::move(rows), true);
}

void SearchModel::readRows(std::vector<size_t> rows, bool all) {
    // The waiting list may have been cleared after the call was queued.
    if (rows.empty()) return;
    std::vector<std::pair<size_t, FileItem>> items;
    items.reserve(rows.size());
    for (const size_t at : rows)
        if (at < results_.size()) items.emplace_back(at, results_[at]);
    runInBackground([self = QPointer<SearchModel>(this), token = token_, items = std::move(items), all]() mutable {
        for (auto& item : items) DirectoryReader::readStatus(item.second);
        whileCurrent(self, token, [items = std::move(items), all](SearchModel& model) {
            for (const auto& [at, item] : items) {
                // The rows may have been emptied since.
                if (at >= model.unread_.size() || model.unread_[at] != reading) continue;
                model.results_[at].size = item.size;
                model.results_[at].modificationDate = item.modificationDate;
                // Read even if the size is still missing: a file whose status can't be had is not
                // asked for over and over.
                model.unread_[at] = read;
            }
            // Cleared before the signal and before readStatuses(), which would otherwise only note
            // another request and start nothing.
            if (all) model.readingStatuses_ = false;
            Q_EMIT model.statusesRead();
            if (all && std::exchange(model.readAgain_, false)) model.readStatuses();
        });
    });
}

void SearchModel::run(const Path& folder, FileSearchOptions options, Kind kind) {
    clearRows();
    // A new flag for each search: sorting an earlier one by size does not slow this one down.
    statusWanted_ = std::make_shared<std::atomic<bool>>(false);
    options.readStatus = false;
    Q_EMIT resultsReset();
    isSearching_ = true;
    status_ = kind == Kind::tag ? L("Looking for files tagged “%@”…", inSentence(*tag_)) : L("Searching…");
    Q_EMIT stateChanged();

    auto token = std::make_shared<CancellationToken>();
    token_ = token;
    // Deliveries go through the event loop and count only while their token is the current one.
    auto deliver = [self = QPointer<SearchModel>(this), token](std::function<void(SearchModel&)> apply) {
        whileCurrent(self, token, std::move(apply));
    };
    OperationContext context;
    context.cancellation = token;
    runInBackground([folder, options = std::move(options), context, token, deliver, kind, wanted = statusWanted_] {
        const FileSearchSummary summary = FileSearch::run(folder, options, context, [&](std::vector<FileItem> batch) {
            if (wanted->load())
                for (auto& item : batch)
                    if (statusUnread(item)) DirectoryReader::readStatus(item);
            // Both lists grow before the signal, so a listener can already ask for the new rows.
            // With 200 rows and a batch of 50, it hears of 50 rows from index 200.
            deliver([batch = std::move(batch), kind](SearchModel& model) {
                const int first = static_cast<int>(model.results_.size());
                model.results_.insert(model.results_.end(), batch.begin(), batch.end());
                for (const auto& item : batch) model.unread_.push_back(statusUnread(item) ? unread : read);
                Q_EMIT model.resultsAdded(first, static_cast<int>(batch.size()));
                const auto count = static_cast<long long>(model.results_.size());
                // A tag search keeps its opening status until it ends.
                if (kind == Kind::folder) model.setStatus(L("Searching… %lld found", count));
            });
        });
        deliver([summary, kind](SearchModel& model) { model.finished(summary, kind); });
    });
}

void SearchModel::finished(const FileSearchSummary& summary, Kind kind) {
    isSearching_ = false;
    std::string status;
    if (kind == Kind::tag) {
        status = results_.empty() ? L("No files in your home folder are tagged “%@”.", inSentence(*tag_))
                                  : L("%lld items tagged “%@”", static_cast<long long>(results_.size()), inSentence(*tag_));
    } else {
        // The scanned count is grouped as the interface language does it: 3400 reads 3,400 in
        // English.
        status = L("%lld found in %@ items", static_cast<long long>(summary.matched),
                   QLocale(QString::fromStdString(L10n::bundle()->language())).toString(static_cast<qlonglong>(summary.scanned)).toStdString());
    }
    if (summary.cancelled) status += " " + L("(stopped)");
    if (summary.truncated) status += " " + L("(result limit reached)");
    if (summary.unreadableFolders > 0)
        status += " — " + L("%lld folders couldn’t be read", static_cast<long long>(summary.unreadableFolders));
    setStatus(std::move(status));
}

void SearchModel::stop() {
    // The token is cancelled but stays current: sizes can still be filled in for the rows found,
    // and the search's last delivery can replace the status below with its final counts.
    if (token_) token_->cancel();
    if (!isSearching_) return;
    isSearching_ = false;
    setStatus(L("Stopped. %lld found.", static_cast<long long>(results_.size())));
}

// Only the topmost of the rows is revealed: 7, 3 and 5 give row 3.
void SearchModel::reveal(const std::vector<int>& rows) {
    if (rows.empty() || !owner_.reveal) return;
    const int first = *std::min_element(rows.begin(), rows.end());
    if (first < 0 || first >= static_cast<int>(results_.size())) return;
    owner_.reveal(results_[static_cast<size_t>(first)].url());
}

// Only fills in the folder field; no search starts. Without an active folder the field stays as it
// is.
void SearchModel::useActivePane() {
    if (!owner_.activeFolder) return;
    if (auto folder = owner_.activeFolder()) {
        root = folder->native();
        Q_EMIT fieldsChanged();
    }
}

}  // namespace varomel::app
