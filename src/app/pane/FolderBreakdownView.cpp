/*
 * Shows what the entries of one folder take up, with totals that grow while a background walk
 * measures them. showFolder() cancels the running walk, clears the view and starts another with
 * its own token; reports come back to the UI thread, where isCurrent() drops those of an earlier
 * walk. apply() is the one way in for a report: it sorts the entries, resets the model, restores
 * the selection by path and updates the summary. Changing the sort order sends the stored report
 * through it again. goUp() also leaves a pending selection, which is retried until the folder just
 * left appears among the rows.
 */
#include "app/pane/FolderBreakdownView.h"
#include "app/commands/Commands.h"

#include "app/commands/CommandRouter.h"
#include "app/kit/BackgroundPool.h"
#include "app/kit/KeyText.h"
#include "app/kit/ListClipView.h"
#include "app/kit/PlainText.h"
#include "app/pane/BreakdownTable.h"
#include "app/pane/FileListCells.h"
#include "app/pane/PaneHeaderView.h"
#include "app/platform/FileIcons.h"
#include "app/settings/PreferencesNotifier.h"
#include "core/help/KeyTable.h"
#include "core/listing/SortKeys.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numeric>
#include <set>

namespace varomel::app {

namespace {

using FolderBreakdown::Entry;
using FolderBreakdown::Report;


// The total in the form of the rows' sizes, so that it reads as their sum.
std::string totalText(std::int64_t bytes) { return DisplayText::byteCount(bytes); }

// Symbols of the header, drawn in `color`.
QPen stroke(const QColor& color, qreal width = 1.5) { return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Three bars of falling height stand just above a base line: each ends at y = 13 (4 + 9, 8 + 5,
// 10.5 + 2.5), the line lies at 14.
QIcon barsIcon(const QColor& color) {
    return FileIcons::drawn([&](QPainter& p) {
        p.setPen(stroke(color));
        p.drawLine(QPointF(2, 14), QPointF(14, 14));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(3, 4, 2.5, 9), 0.8, 0.8);
        p.drawRoundedRect(QRectF(6.75, 8, 2.5, 5), 0.8, 0.8);
        p.drawRoundedRect(QRectF(10.5, 10.5, 2.5, 2.5), 0.8, 0.8);
    });
}

QIcon chevronUpIcon(const QColor& color) {
    return FileIcons::drawn([&](QPainter& p) {
        p.setPen(stroke(color));
        p.drawPolyline(QPolygonF({QPointF(4, 10), QPointF(8, 6), QPointF(12, 10)}));
    });
}

QIcon crossIcon(const QColor& color) {
    return FileIcons::drawn([&](QPainter& p) {
        p.setPen(stroke(color));
        p.drawLine(QPointF(4.5, 4.5), QPointF(11.5, 11.5));
        p.drawLine(QPointF(11.5, 4.5), QPointF(4.5, 11.5));
    });
}

// The ring has a radius of 4.5 around (8, 8), so it crosses each axis at 3.5 and 12.5, and the
// four ticks run across it there.
QIcon scopeIcon(const QColor& color) {
    return FileIcons::drawn([&](QPainter& p) {
        p.setPen(stroke(color, 1.3));
        p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
        p.drawLine(QPointF(8, 1.5), QPointF(8, 4.5));
        p.drawLine(QPointF(8, 11.5), QPointF(8, 14.5));
        p.drawLine(QPointF(1.5, 8), QPointF(4.5, 8));
        p.drawLine(QPointF(11.5, 8), QPointF(14.5, 8));
    });
}

QToolButton* headerButton(QWidget* parent, const QIcon& icon, const QString& label) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);  // the table keeps the keyboard
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(22, 20);
    button->setIconSize(QSize(14, 14));
    button->setIcon(icon);
    // The button shows only its symbol, so the label is given both as the tooltip and as the name
    // a screen reader speaks.
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

QFont sizedFont(const QFont& base, qreal smallerBy, bool semibold = false) {
    QFont font = base;
    // A font set in pixels reports a point size of -1 and keeps its size. Otherwise the result is
    // never below 7 points: 10 less 2 gives 8, but 8 less 2 gives 7.
    if (font.pointSizeF() > 0) font.setPointSizeF(std::max<qreal>(7, font.pointSizeF() - smallerBy));
    if (semibold) font.setWeight(QFont::DemiBold);
    return font;
}

// Makes a strip of fixed height and hands out its layout through the last parameter, so that
// build() can use one variable for each strip in turn. The parent owns the widget, and the widget
// its layout.
QWidget* row(QWidget* parent, int height, int left, int right, int spacing, QHBoxLayout*& layout) {
    auto* widget = new QWidget(parent);
    widget->setFixedHeight(height);
    layout = new QHBoxLayout(widget);
    layout->setContentsMargins(left, 0, right, 0);
    layout->setSpacing(spacing);
    return widget;
}

// The progress report of one measurement that waits for the UI thread. While one waits, further
// reports are not copied: a folder of many small folders reports after each of them, and a UI
// thread that falls behind should not work through every report in turn.
struct Mailbox {
    // Guards the report, which the pool thread puts in and the UI thread takes out.
    std::mutex lock;
    std::optional<Report> latest;
};

// Both lists are indexed by the header's section, with the Name column first. The loops and checks
// below count four sections, so a new column needs an entry in each list and a change there.
constexpr int minimumWidths[] = {100, 50, 70, 40};
constexpr int initialWidths[] = {220, 72, 120, 64};

}  // namespace

// ---- FolderBreakdownView

const char* FolderBreakdownView::toRaw(Column column) {
    // These words are the keys of the sort order; fromRaw() finds a column by comparing with them,
    // so the two directions cannot drift apart.
    switch (column) {
    case Column::name: return "name";
    case Column::size: return "size";
    case Column::share: return "share";
    case Column::files: return "files";
    }
    return "size";
}

std::optional<FolderBreakdownView::Column> FolderBreakdownView::fromRaw(const std::string& raw) {
    for (Column column : {Column::name, Column::size, Column::share, Column::files})
        if (raw == toRaw(column)) return column;
    // An unknown key gives no column, and the callers here then fall back to the size.
    return std::nullopt;
}

FolderBreakdownView::System FolderBreakdownView::System::defaults() {
    return {FileSystem::system(), [] { QApplication::beep(); }};
}

FolderBreakdownView::FolderBreakdownView(CommandRouter& router, std::shared_ptr<Settings> settings, System system,
                                         QWidget* parent)
    : QWidget(parent), router_(router), settings_(std::move(settings)), system_(std::move(system)) {
    selectRetry_ = new QTimer(this);
    selectRetry_->setSingleShot(true);
    // Runs once per start: selectPendingWhenListed() starts it again for as long as the awaited
    // row is missing, which makes a check every 100 ms between reports.
    selectRetry_->setInterval(100);
    connect(selectRetry_, &QTimer::timeout, this, &FolderBreakdownView::selectPendingWhenListed);
    build();
    connect(new PreferencesNotifier(settings_, this), &PreferencesNotifier::preferencesDidChange, this,
            [this](const QString& key) {
                if (key == QLatin1String(Preferences::breakdownFollowsCursorKey)) updateFollowButton();
                if (key == QLatin1String(Preferences::comfortableRowsKey)) applyRowHeight();
            });
}

FolderBreakdownView::~FolderBreakdownView() {
    // The walk still running on the pool stops at its next look at the token.
    if (token_) token_->cancel();
}

void FolderBreakdownView::build() {
    const QColor symbols = palette().color(QPalette::WindowText);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    QHBoxLayout* layout = nullptr;
    QWidget* header = row(this, 26, 8, 6, 6, layout);
    auto* icon = new QLabel(header);
    icon->setPixmap(barsIcon(palette().color(QPalette::Active, QPalette::Highlight)).pixmap(16, 16));
    icon->setFixedSize(16, 16);
    titleLabel_ = new ElidingLabel(Qt::ElideMiddle, header);
    titleLabel_->setFont(sizedFont(font(), 0, true));
    pathLabel_ = new ElidingLabel(Qt::ElideLeft, header);  // the end of the path stays in sight
    pathLabel_->setFont(sizedFont(font(), 1));
    // The path is only context: it takes what the name leaves over, so a narrow pane shortens the
    // path to nothing before it cuts into the name (a layout shares a shortfall evenly otherwise).
    pathLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pathLabel_->setForegroundRole(QPalette::PlaceholderText);
    followButton_ = headerButton(header, scopeIcon(symbols), qs(L("Follow the cursor in the other pane")));
    followButton_->setCheckable(true);
    followButton_->setAutoRaise(false);  // bordered, so that its on state shows
    upButton_ = headerButton(header, chevronUpIcon(symbols),
                             qs(L("Enclosing folder (%@)",
                                  KeyText::leftToRight(KeyText::shown(KeyTable::linuxKey("⌘↑"))).toStdString())));
    closeButton_ = headerButton(header, crossIcon(symbols),
                                qs(L("Close the breakdown and show the file list (%@)",
                                     KeyText::leftToRight(KeyText::shown("Esc")).toStdString())));
    layout->addWidget(icon);
    layout->addWidget(titleLabel_);
    layout->addWidget(pathLabel_, 1);
    layout->addWidget(followButton_);
    layout->addWidget(upButton_);
    layout->addWidget(closeButton_);
    connect(upButton_, &QToolButton::clicked, this, [this] { goUp(); });
    connect(closeButton_, &QToolButton::clicked, this, [this] { closeClicked(); });
    connect(followButton_, &QToolButton::clicked, this, [this] {
        // The window flips the setting; every breakdown then shows the stored value.
        router_.dispatch(Commands::toggleBreakdownFollowsCursor);
        // The click has already flipped the checkable button by itself. Reading the setting again
        // puts it right if the command changed nothing.
        updateFollowButton();
    });

    QWidget* summary = row(this, 20, 8, 8, 6, layout);
    summaryLabel_ = new ElidingLabel(Qt::ElideRight, summary);
    summaryLabel_->setFont(sizedFont(font(), 1));
    spinner_ = new Spinner(summary);
    layout->addWidget(summaryLabel_);
    layout->addWidget(spinner_);
    layout->addStretch(1);

    tableView_ = new BreakdownTableView(this);
    model_ = new BreakdownTableModel(this);

    QWidget* note = row(this, 20, 8, 8, 8, layout);
    noteLabel_ = new ElidingLabel(Qt::ElideRight, note);
    noteLabel_->setFont(sizedFont(font(), 2));
    noteLabel_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(noteLabel_);
    layout->addStretch(1);

    stack->addWidget(header);
    stack->addWidget(summary);
    stack->addWidget(tableView_, 1);
    stack->addWidget(note);

    configureTable();
    updateFollowButton();
}

void FolderBreakdownView::configureTable() {
    tableView_->setModel(model_);
    // Draws the columns that get no delegate of their own below.
    tableView_->setItemDelegate(new FileCell(tableView_));
    // Names are cut as the file list cuts them: a series ("IMG_0001.jpg", "IMG_0002.jpg") keeps
    // the part where its names differ.
    auto* names = new FileCell(tableView_);
    names->setCut(FileCell::Cut::nameAtWord);
    tableView_->setItemDelegateForColumn(static_cast<int>(Column::name), names);
    tableView_->setItemDelegateForColumn(static_cast<int>(Column::share), new ShareCell(tableView_));
    new ListClipView(tableView_);
    auto* columns = tableView_->horizontalHeader();
    // A header has one minimum for all its sections, so it gets the smallest of the four, 40. The
    // larger minimums of the other columns are kept by the handler below.
    columns->setMinimumSectionSize(*std::min_element(std::begin(minimumWidths), std::end(minimumWidths)));
    for (int c = 0; c < 4; ++c) columns->resizeSection(c, initialWidths[c]);
    connect(columns, &QHeaderView::sectionResized, this, [columns](int section, int, int size) {
        // Section 1 dragged to 45 goes back to 50. Resizing inside the handler sends the signal
        // once more, but 50 is not below the minimum, so it ends there.
        if (section >= 0 && section < 4 && size < minimumWidths[section]) columns->resizeSection(section, minimumWidths[section]);
    });
    // Only the Name column follows the width of the table.
    tableView_->viewport()->installEventFilter(this);
    applyRowHeight();

    const auto column = fromRaw(sort_.key).value_or(Column::size);
    // Set before the signal is connected, so that building the view does not run setSort().
    columns->setSortIndicator(static_cast<int>(column), sort_.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    connect(columns, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        if (section < 0 || section >= 4) return;
        setSort({toRaw(static_cast<Column>(section)), order == Qt::AscendingOrder});
    });
    connect(tableView_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) openSelected();
    });
    tableView_->setOwner(this);
    tableView_->setAccessibleName(qs(L("Folder breakdown")));
    // The model is given the addresses of the two members, not copies. Code that replaces the rows
    // or the report has to call setRows() again, so that the view lets go of its old row numbers.
    model_->setRows(&rows_, &report_);
}

bool FolderBreakdownView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tableView_->viewport() && event->type() == QEvent::Resize) {
        auto* columns = tableView_->horizontalHeader();
        int others = 0;
        for (int c = 1; c < 4; ++c) others += columns->sectionSize(c);
        // The first column takes what the others leave. With the initial widths they need 72 + 120
        // + 64 = 256, so a viewport of 600 gives the name 344. A viewport of 300 would give 44,
        // and the name gets its minimum of 100 instead.
        columns->resizeSection(0, std::max(minimumWidths[0], tableView_->viewport()->width() - others));
    }
    return QWidget::eventFilter(watched, event);
}

void FolderBreakdownView::applyRowHeight() {
    const bool comfortable = settings_->comfortableRows();
    // The setting chooses between 22 and 18, but a large font wins over both: a text height of 21
    // makes rows of 23 either way.
    const int height = std::max(comfortable ? 22 : 18, tableView_->fontMetrics().height() + 2);
    tableView_->verticalHeader()->setMinimumSectionSize(std::min(height, 18));
    tableView_->verticalHeader()->setDefaultSectionSize(height);
}

// ---- showing and measuring

void FolderBreakdownView::showFolder(const Path& url) {
    // Comes first, so that nothing from the earlier walk counts as current any more. It also drops
    // a pending selection, which is why goUp() sets its own only after this method returns.
    stop();
    // openSelected() passes a path that lives inside rows_. The path must be taken over into
    // target before rows_ is cleared below, or the reference would point to a destroyed entry.
    const Path target = PathTools::lexicallyStandardized(url);
    // Compared before folder_ is replaced: measuring the same folder again keeps the scroll
    // position, another folder starts at the top.
    const bool sameFolder = folder_ && folder_->native() == target.native();
    folder_ = target;
    report_.reset();
    rows_.clear();
    model_->setRows(&rows_, &report_);

    const bool isRoot = target.native() == "/";
    // The root has no file name to show, so it is written out.
    titleLabel_->setFullText(isRoot ? QStringLiteral("/") : qs(DisplayText::visibleName(target.filename().native())));
    const QString path = qs(DisplayText::displayPath(target.native()));
    pathLabel_->setFullText(path);
    pathLabel_->setToolTip(path);
    upButton_->setEnabled(!isRoot);
    summaryLabel_->setFullText(qs(L("Measuring…")));
    noteLabel_->setFullText(QString());
    spinner_->start();
    if (!sameFolder) tableView_->scrollToTop();

    // The token has two jobs: it tells the walk to end, and its identity marks the measurement
    // that a report belongs to.
    auto token = std::make_shared<CancellationToken>();
    token_ = token;
    OperationContext context;
    context.cancellation = token;
    context.fileSystem = system_.fileSystem;
    // The view can be gone before the walk ends. The pool thread only carries this pointer along;
    // it is tested and used in the posted work, on the UI thread, where the view lives.
    QPointer<FolderBreakdownView> self(this);
    auto mailbox = std::make_shared<Mailbox>();
    auto post = [](std::function<void()> work) { runOnThreadOf(qApp, std::move(work)); };
    runInBackground([self, token, context, mailbox, post, target] {
        auto progress = [&](const Report& report) {
            {
                // The lock covers only the test and the copy. Posting happens after it is
                // released, so the UI thread is not kept waiting for that.
                std::lock_guard guard(mailbox->lock);
                // The UI thread has not taken the last one yet: this one is left out rather than
                // copied, and a later one (or the final report) brings the totals up to date.
                if (mailbox->latest) return;
                mailbox->latest = report;
            }
            post([self, token, mailbox] {
                std::optional<Report> latest;
                {
                    std::lock_guard guard(mailbox->lock);
                    // Taking the report empties the mailbox, which lets the next one in. It is
                    // done before asking whether the measurement is still current, and the slow
                    // part, apply(), runs without the lock.
                    latest.swap(mailbox->latest);
                }
                if (self && latest && self->isCurrent(token)) self->apply(std::move(*latest));
            });
        };
        try {
            auto outcome = FolderBreakdown::compute(target, context, 0.2, progress);
            // The final outcome does not pass through the mailbox, so it cannot be left out
            // because a progress report is still waiting there.
            post([self, token, outcome = std::move(outcome)]() mutable {
                if (self && self->isCurrent(token)) self->finished(std::move(outcome));
            });
        } catch (const std::exception& error) {
            // The program's own errors bring a message for the user; other exceptions have only
            // their what() text.
            auto* described = dynamic_cast<const Error*>(&error);
            std::string message = described ? described->message() : std::string(error.what());
            post([self, token, message] {
                if (self && self->isCurrent(token)) self->failed(message);
            });
        }
    });
}

bool FolderBreakdownView::isCurrent(const std::shared_ptr<CancellationToken>& token) const {
    // Comparing the pointers rejects work of an earlier measurement that was posted before stop()
    // ran. Posted work has to ask this before it touches the view's data.
    return token && token == token_ && !token->isCancelled();
}

void FolderBreakdownView::stop() {
    if (token_) token_->cancel();
    // Without a token no posted report is current, and selectPendingWhenListed() knows that
    // nothing more will come.
    token_.reset();
    spinner_->stop();
    clearPendingSelection();
}

void FolderBreakdownView::finished(std::optional<Report> report) {
    // Without an outcome the view keeps what it shows.
    if (report) apply(std::move(*report));
}

// Rows that earlier reports brought stay in the table; only the texts change. The pending
// selection is given up, or its timer would go on looking for a row that no report will bring.
void FolderBreakdownView::failed(const std::string& message) {
    spinner_->stop();
    summaryLabel_->setFullText(qs(L("This folder couldn’t be read.")));
    noteLabel_->setFullText(qs(DisplayText::visibleText(message)));
    clearPendingSelection();
}

std::vector<int> FolderBreakdownView::selectedRows() const {
    std::vector<int> out;
    if (!tableView_->selectionModel()) return out;
    // Rows beyond the present list are skipped, so the callers can use the numbers on rows_
    // directly. Qt returns the rows in the order of its ranges; sorted, the front is the topmost
    // one, which openSelected() opens.
    for (const auto& index : tableView_->selectionModel()->selectedRows())
        if (index.row() < static_cast<int>(rows_.size())) out.push_back(index.row());
    std::sort(out.begin(), out.end());
    return out;
}

void FolderBreakdownView::selectRows(const std::vector<int>& rows) {
    auto* selection = tableView_->selectionModel();
    if (!selection) return;
    if (rows.empty()) {
        selection->clearSelection();
        return;
    }
    QItemSelection chosen;
    for (int r : rows) chosen.select(model_->index(r, 0), model_->index(r, model_->columnCount() - 1));
    // Moves the current row without selecting anything; the next statement then replaces the whole
    // selection in one change.
    selection->setCurrentIndex(model_->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
    selection->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FolderBreakdownView::apply(Report report) {
    std::set<std::string> selectedUrls;
    // The paths are collected before rows_ is replaced, because a row number means another entry
    // after sorting. With sizes still growing, the entry in row 3 may be in row 1 in the next
    // report.
    for (int r : selectedRows()) selectedUrls.insert(rows_[static_cast<size_t>(r)].url.native());

    report_ = std::move(report);
    rows_ = sorted(report_->entries, sort_);
    model_->setRows(&rows_, &report_);

    // The selection follows its item when measuring moves it.
    std::vector<int> chosen;
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r)
        if (selectedUrls.count(rows_[static_cast<size_t>(r)].url.native())) chosen.push_back(r);
    // On a folder's first report, or when the selected entries are gone, the top row is selected,
    // so the keyboard has a row to start from.
    if (chosen.empty() && !rows_.empty()) chosen.push_back(0);
    selectRows(chosen);

    updateSummary();
    // Comes last, so that an awaited folder wins over the selection restored above.
    selectPendingWhenListed();
}

void FolderBreakdownView::updateSummary() {
    if (!report_) return;
    const Report& report = *report_;
    const std::string bytes = totalText(report.totalBytes());
    if (report.isComplete) {
        // The spinner stops with the complete report, not with a progress report.
        spinner_->stop();
        summaryLabel_->setFullText(report.entries.empty()
                                       ? qs(L("Empty folder"))
                                       : qs(L("%@ in %@ and %@", bytes, L("%lld files", report.totalFiles()),
                                              L("%lld folders", report.totalFolders()))));
    } else {
        long long folders = 0, done = 0;
        for (const auto& entry : report.entries) {
            // Only folders that are measured count for the progress. Of 5 folders, one of them on
            // another volume and 3 complete, the text says 3 of 4.
            if (!entry.isDirectory || entry.isOtherVolume) continue;
            ++folders;
            if (entry.isComplete) ++done;
        }
        summaryLabel_->setFullText(qs(L("Measuring… %@ so far (%lld of %lld folders)", bytes, done, folders)));
    }
    // Each further remark is put in front of the text so far. If both apply, the online files come
    // first, then the unreadable items, then this general sentence.
    std::string note = L("Includes hidden items. Links aren’t followed; hard-linked files count once.");
    if (report.unreadable() >= 1) note = L("%lld items couldn’t be read and aren’t counted.", report.unreadable()) + " " + note;
    if (report.cloudOnly() >= 1)
        note = L("%lld files are only online, not on this computer, and aren’t counted.", report.cloudOnly()) + " " + note;
    noteLabel_->setFullText(qs(note));
}

std::vector<Entry> FolderBreakdownView::sorted(const std::vector<Entry>& entries, const SortDescriptor& sort) {
    const Column column = fromRaw(sort.key).value_or(Column::size);
    const bool ascending = sort.ascending;
    NameCollator collator;
    std::vector<std::string> keys(entries.size());
    // The collation keys are made once per entry, so the many comparisons of the sort are plain
    // string comparisons.
    for (size_t k = 0; k < entries.size(); ++k) collator.appendNameKey(entries[k].name, keys[k]);

    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t{0});
    auto value = [&](size_t k) {
        // The share column sorts by bytes too: each share is a part of the same total, so the
        // order is the same.
        return column == Column::files ? entries[k].size.files : entries[k].size.bytes;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // For descending order the operands change places. Negating the ascending test would make
        // two equal names each come before the other, which std::stable_sort does not allow.
        if (column == Column::name) return ascending ? keys[a] < keys[b] : keys[b] < keys[a];
        const auto va = value(a), vb = value(b);
        if (va != vb) return ascending ? va < vb : vb < va;
        return keys[a] < keys[b];  // equal sizes or counts: by name, whatever the direction
    });
    std::vector<Entry> out;
    out.reserve(entries.size());
    // The entries are copied once, in their final order; the sort itself moved only indexes.
    for (size_t k : order) out.push_back(entries[k]);
    return out;
}

void FolderBreakdownView::setSort(const SortDescriptor& sort) {
    sort_ = sort;
    auto* columns = tableView_->horizontalHeader();
    const int section = static_cast<int>(fromRaw(sort_.key).value_or(Column::size));
    const Qt::SortOrder order = sort_.ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    // A click on the header has already moved its indicator, so only a call from elsewhere gets in
    // here. Signals are blocked because sortIndicatorChanged would call this method again; the
    // header is then repainted explicitly.
    if (columns->sortIndicatorSection() != section || columns->sortIndicatorOrder() != order) {
        QSignalBlocker quiet(columns);
        columns->setSortIndicator(section, order);
        columns->viewport()->update();
    }
    // Sorts the report at hand without measuring again. apply() takes its parameter by value, so
    // it works on a copy while it replaces report_.
    if (report_) apply(*report_);
}

// ---- navigation

void FolderBreakdownView::openSelected() {
    const auto selected = selectedRows();
    if (!selected.empty()) {
        const Entry& entry = rows_[static_cast<size_t>(selected.front())];
        if (entry.isDirectory && !entry.isOtherVolume) {
            showFolder(entry.url);
            return;
        }
    }
    // Reached when nothing is selected, or when the topmost selected entry is a file or a folder
    // on another volume.
    if (system_.beep) system_.beep();
}

void FolderBreakdownView::goUp() {
    if (!folder_ || folder_->native() == "/") return;
    // A copy, since showFolder() replaces folder_ with the parent. From /a/b the view goes to /a
    // and then waits for the row of /a/b.
    const Path child = PathTools::lexicallyStandardized(*folder_);
    showFolder(child.parent_path());
    // Set after showFolder(), whose stop() would clear it. The rows have just been emptied, so the
    // call below usually only starts the timer.
    pendingSelection_ = child;
    selectPendingWhenListed();
}

void FolderBreakdownView::selectPendingWhenListed() {
    if (!pendingSelection_) return;
    for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
        // Both paths are compared in standardized form, so a different spelling of the same path
        // still matches.
        if (PathTools::lexicallyStandardized(rows_[static_cast<size_t>(r)].url).native() == pendingSelection_->native()) {
            selectRows({r});
            tableView_->scrollTo(model_->index(r, 0));
            clearPendingSelection();
            return;
        }
    }
    // Nothing more will come: a finished measurement, or none at all.
    if ((report_ && report_->isComplete) || !token_) {
        clearPendingSelection();
        return;
    }
    selectRetry_->start();
}

// Forgets the item and stops the timer together; an item without a timer would still be selected
// by a later report.
void FolderBreakdownView::clearPendingSelection() {
    pendingSelection_.reset();
    selectRetry_->stop();
}

bool FolderBreakdownView::isWaitingToSelect() const { return selectRetry_->isActive(); }

void FolderBreakdownView::updateFollowButton() {
    const bool on = settings_->breakdownFollowsCursor();
    // setChecked() does not send clicked(), so showing the stored value does not dispatch the
    // command again.
    followButton_->setChecked(on);
    followButton_->setToolTip(on ? qs(L("Following the cursor in the other pane. Click to keep this folder."))
                                 : qs(L("Showing a fixed folder. Click to follow the cursor in the other pane.")));
}

void FolderBreakdownView::closeClicked() {
    if (delegate_) delegate_->closeBreakdown();
}

}  // namespace varomel::app
