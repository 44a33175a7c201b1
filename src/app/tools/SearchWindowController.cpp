/*
 * Puts the window for finding files on the screen and turns what the user does there into calls on
 * a SearchModel. Edits go straight into the model's fields, while the model's signals bring rows,
 * status and changed fields back to the widgets. A table model mirrors the found rows and a proxy
 * sorts them, so a row number from the table is mapped back to the order found before it reaches
 * the model or a command. The context menu sends such numbers with its command, which the window
 * checks and carries out. The window is made on demand, deletes itself when closed, and is made
 * anew by the next show().
 */
#include "app/tools/SearchWindowController.h"

#include "app/commands/CommandActions.h"
#include "app/commands/Commands.h"
#include "app/kit/OnScreen.h"
#include "app/kit/PlainText.h"
#include "app/kit/WrappingRow.h"
#include "app/pane/FileListCells.h"
#include "app/tools/WindowFrame.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace varomel::app {

namespace {


// One pointer for the whole process, handed out by reference so that callers can both read and
// replace it. It is null while no window is open and does not own the window, which Qt deletes on
// close.
SearchWindowController*& sharedWindow() {
    static SearchWindowController* window = nullptr;
    return window;
}

// The rows of the table, in the order found; the table sorts them through a proxy by SortRole.
class ResultRows : public QAbstractTableModel {
public:
    // The values are the column numbers themselves, so their order is the order on screen; count
    // comes last and is therefore the number of columns, 3.
    enum Column { name, folder, size, count };
    static constexpr int SortRole = Qt::UserRole;

    // The model's signals are the only thing that changes rows_, which keeps the number of rows
    // the views know of in step with the begin and end calls Qt requires around each change.
    explicit ResultRows(SearchModel* model, QObject* parent) : QAbstractTableModel(parent), model_(model) {
        connect(model, &SearchModel::resultsReset, this, [this] {
            beginResetModel();
            rows_ = static_cast<int>(model_->results().size());
            endResetModel();
        });
        connect(model, &SearchModel::resultsAdded, this, [this](int first, int added) {
            // Qt wants the first and last new row, both included: 50 rows added at 200 are
            // announced as 200 to 249, and rows_ becomes 250.
            beginInsertRows({}, first, first + added - 1);
            rows_ = first + added;
            endInsertRows();
        });
        // Sorted by size, the table sorts again with the sizes read.
        connect(model, &SearchModel::statusesRead, this, [this] {
            // The range runs to rows_ - 1, so an empty table must send nothing. Only the size
            // column is named, since the names and folders were complete when the rows came in.
            if (rows_ > 0) Q_EMIT dataChanged(index(0, size), index(rows_ - 1, size));
        });
    }

    // A table has no rows under its cells, so a valid parent gets 0; otherwise a view could take
    // each cell for a branch holding the whole list again.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return {};
        // A first click sorts from the start of the alphabet and the smallest size, whatever the style.
        if (role == Qt::InitialSortOrderRole) return QVariant::fromValue(static_cast<int>(Qt::AscendingOrder));
        if (role != Qt::DisplayRole) return {};
        switch (section) {
            case name: return qs(L("Name"));
            case folder: return qs(L("Folder"));
            case size: return qs(L("Size"));
        }
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // Rows at or past rows_ are refused even if the model already holds them, because the
        // views have not been told of them yet.
        if (!index.isValid() || index.row() >= rows_) return {};
        // Sizes are handed over as numbers, because as text 10 would sort before 9. A file whose
        // size is still to be read counts as -1 too, and finds its place once statusesRead makes
        // the proxy sort again. The other columns sort by the text they show.
        if (role == SortRole) {
            // Folders, which have no size, come before the smallest file.
            if (index.column() == size) return static_cast<qlonglong>(model_->sortSize(index.row()).value_or(-1));
            return data(index, Qt::DisplayRole);
        }
        // Only the size column needs what the search left unread.
        const FileItem& item = index.column() == size && (role == Qt::DisplayRole || role == Qt::ToolTipRole)
                                   ? model_->shown(index.row())
                                   : model_->results()[static_cast<size_t>(index.row())];
        if (role == Qt::TextAlignmentRole && index.column() == size)
            return QVariant::fromValue(Qt::AlignTrailing | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole && index.column() == folder) return QPalette().brush(QPalette::PlaceholderText);
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
        switch (index.column()) {
            case name: return qs(DisplayText::visibleName(item.name));
            case folder:
                if (role == Qt::ToolTipRole) return qs(DisplayText::displayPath(item.url().parent_path().native()));
                return qs(DisplayText::visibleName(item.url().parent_path().native()));
            case size:
                // A file with no size yet shows an empty cell; asking for the row through shown()
                // is what gets its size read.
                if (item.size) return qs(DisplayText::byteCount(*item.size));
                return item.isDirectory ? qs(L("Folder")) : QString();
        }
        return {};
    }

private:
    SearchModel* model_;
    // The count last announced to the views. The model's results must hold at least this many
    // rows, as data() uses a row number below it as an index without a further check.
    int rows_ = 0;
};

}  // namespace

// The three make functions come before the connect and refresh calls, which use the widgets they
// create. The two refresh calls at the end fill in what the model held before the view began to
// listen to it.
SearchView::SearchView(SearchModel* model, CommandActions& actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(actions) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    banner_ = plainLabel({}, this);
    banner_->setForegroundRole(QPalette::PlaceholderText);
    banner_->setWordWrap(true);
    column->addWidget(banner_);

    column->addLayout(makeFields());
    column->addWidget(makeTable(), 1);
    column->addLayout(makeStatusRow());

    connectKeys();
    connectTable();
    connect(model_, &SearchModel::stateChanged, this, &SearchView::refreshState);
    connect(model_, &SearchModel::fieldsChanged, this, &SearchView::refreshFields);
    refreshFields();
    refreshState();
    pattern_->setFocus();
}

// Where and what to search, and how: each edit goes to the model at once.
QLayout* SearchView::makeFields() {
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    grid->addWidget(plainLabel(L("Search in:"), this), 0, 0);
    root_ = new QLineEdit(this);
    root_->setPlaceholderText(qs(L("Folder")));
    grid->addWidget(root_, 0, 1);
    auto* activePane = new QPushButton(qs(L("Active Pane")), this);
    activePane->setAutoDefault(false);
    grid->addWidget(activePane, 0, 2);

    grid->addWidget(plainLabel(L("Name:"), this), 1, 0);
    pattern_ = new QLineEdit(this);
    pattern_->setPlaceholderText(qs(L("Name contains, or pattern like *.pdf;*.docx")));
    grid->addWidget(pattern_, 1, 1);
    search_ = new QPushButton(this);
    search_->setAutoDefault(false);
    grid->addWidget(search_, 1, 2);

    auto* toggles = new WrappingRow(16, this);
    hidden_ = new QCheckBox(qs(L("Include hidden files")), toggles);
    contents_ = new QCheckBox(qs(L("Also search inside files (text)")), toggles);
    contents_->setToolTip(qs(L("Reads text files of up to 32 MB and finds the words in them. Patterns with * or ? match "
                              "names only.")));
    toggles->addWidget(hidden_);
    toggles->addWidget(contents_);
    grid->addWidget(toggles, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    // textEdited fires for typing but not for setText(), so refreshFields() does not echo back
    // into the model. The check boxes' toggled does fire for setChecked(), but then only writes
    // back the value just read from the model.
    connect(root_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->root = text.toStdString(); });
    connect(pattern_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->pattern = text.toStdString(); });
    connect(hidden_, &QCheckBox::toggled, this, [this](bool on) { model_->includeHidden = on; });
    connect(contents_, &QCheckBox::toggled, this, [this](bool on) { model_->searchContents = on; });
    connect(activePane, &QPushButton::clicked, model_, &SearchModel::useActivePane);
    return grid;
}

QTableView* SearchView::makeTable() {
    table_ = new QTableView(this);
    rows_ = new ResultRows(model_, table_);
    // Rows come in the order found until a column header is clicked; names and folders sort by
    // the interface language's order, letter case aside.
    sorted_ = new QSortFilterProxyModel(table_);
    sorted_->setSourceModel(rows_);
    sorted_->setSortRole(ResultRows::SortRole);
    sorted_->setSortLocaleAware(true);
    sorted_->setSortCaseSensitivity(Qt::CaseInsensitive);
    sorted_->setDynamicSortFilter(true);
    table_->setModel(sorted_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Turning sorting on sorts at once by the column the header indicates. With -1 set first there
    // is no such column, and the rows stay in the order found; in the opposite order of calls the
    // table would open already sorted.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table_->setSortingEnabled(true);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    // The folder column keeps the end of a long path in sight.
    table_->setItemDelegateForColumn(ResultRows::name, new FileCell(table_));
    table_->setItemDelegateForColumn(ResultRows::folder, new FileCell(table_, Qt::ElideLeft));
    table_->horizontalHeader()->setSectionResizeMode(ResultRows::name, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(ResultRows::folder, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(ResultRows::size, QHeaderView::Fixed);
    table_->horizontalHeader()->resizeSection(ResultRows::size, 70);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    return table_;
}

QLayout* SearchView::makeStatusRow() {
    auto* statusRow = new QHBoxLayout();
    statusRow->setSpacing(6);
    busy_ = new QProgressBar(this);
    // An empty range makes the bar move without a percentage, as a search cannot tell how much is
    // left.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(60, 10);
    statusRow->addWidget(busy_);
    status_ = plainLabel({}, this);
    status_->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = status_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    status_->setFont(caption);
    // The text's width is ignored in the layout, so a long status message is cut off rather than
    // widening the window; refreshState() puts the whole message in the tooltip.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusRow->addWidget(status_, 1);
    return statusRow;
}

// Return only starts a search and does nothing during one, so pressing it twice does not stop what
// it began. The button does both, and its label from refreshState() follows the same isSearching()
// test.
void SearchView::connectKeys() {
    // Search is the window's default button: Return starts a search wherever the focus is, a
    // toggle just ticked included.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* start = new QShortcut(QKeySequence(key), this);
        // The shortcut works while the focus is in this view or one of its children, which lets a
        // check box or the table have the focus without swallowing the key.
        start->setContext(Qt::WidgetWithChildrenShortcut);
        connect(start, &QShortcut::activated, this, [this] {
            if (!model_->isSearching()) model_->start();
        });
    }
    connect(search_, &QPushButton::clicked, this, [this] {
        if (model_->isSearching()) model_->stop();
        else model_->start();
    });
    // Escape stops a search; with none running it closes the window, as in the other tool windows.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (model_->isSearching()) model_->stop();
        else window()->close();
    });
}

// A double click shows the rows in the active pane, as the context menu's one command does.
void SearchView::connectTable() {
    connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const int row = sorted_->mapToSource(index).row();
        std::vector<int> rows = selectedRows();
        // The selection counts only if the clicked row is part of it. With rows 2 and 5 selected,
        // a double click on 5 reveals from both, while one on 9 acts on 9 alone. The context menu
        // below follows the same rule.
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows = {row};
        model_->reveal(rows);
    });
    connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex clicked = table_->indexAt(at);
        if (!clicked.isValid()) return;
        const int row = sorted_->mapToSource(clicked).row();
        std::vector<int> rows = selectedRows();
        if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows = {row};
        // popup() returns at once, so the menu cannot live on the stack; it deletes itself when it
        // closes.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The rows are fixed here, when the menu opens, and travel as a list of model row numbers
        // that rowsOf() unpacks. A later change of selection does not alter what the command acts
        // on.
        QVariantList object;
        for (int r : rows) object << r;
        actions_.addTo(menu, Commands::showInActivePane, {.object = object});
        menu->popup(table_->viewport()->mapToGlobal(at));
    });
}

QSize SearchView::minimumSizeHint() const {
    // The size wanted is first cut to the screen's room and then raised to what the layout needs.
    // With room for 500 by 800 the first step gives 500 by 360, and a layout that needs 520 across
    // makes it 520 by 360.
    return QWidget::minimumSizeHint().expandedTo(QSize(560, 360).boundedTo(OnScreen::room(window())));
}

// The selection holds proxy rows in the order on screen. They are mapped and then sorted, because
// reveal() goes by the first row in the order found: screen rows that map to 7, 2 and 4 come back
// as 2, 4, 7.
std::vector<int> SearchView::selectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.push_back(sorted_->mapToSource(index).row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SearchView::refreshFields() {
    root_->setText(qs(model_->root));
    pattern_->setText(qs(model_->pattern));
    hidden_->setChecked(model_->includeHidden);
    contents_->setChecked(model_->searchContents);
}

void SearchView::refreshState() {
    const bool searching = model_->isSearching();
    search_->setText(qs(searching ? L("Stop") : L("Search")));
    busy_->setVisible(searching);
    status_->setText(qs(model_->status()));
    status_->setToolTip(qs(model_->status()));
    // The text is set only while there is a tag. Without one the label keeps its old words, which
    // does no harm as the next line hides it.
    if (model_->tag()) banner_->setText(qs(L("Files tagged “%@” in your home folder. Search by name below to leave the tag.",
                                            DisplayText::isolatedArgument(*model_->tag()))));
    banner_->setVisible(model_->tag().has_value());
}

SearchWindowController* SearchWindowController::shared() { return sharedWindow(); }

SearchWindowController* SearchWindowController::show(const Path& root, SearchOwner owner) {
    if (SearchWindowController* window = sharedWindow()) {
        // A running search keeps the folder it was started with in view. Otherwise the field is a
        // plain member that tells nobody of a change, so fieldsChanged has to be sent for the view
        // to show it.
        if (!window->model_->isSearching()) {
            window->model_->root = root.native();
            Q_EMIT window->model_->fieldsChanged();
        }
        // The class's own static show() hides the one inherited from QWidget, which therefore has
        // to be named in full.
        window->QWidget::show();
        window->raise();
        window->activateWindow();
        return window;
    }
    auto* window = new SearchWindowController(root, std::move(owner));
    sharedWindow() = window;
    window->QWidget::show();
    window->raise();
    window->activateWindow();
    return window;
}

SearchWindowController* SearchWindowController::showTag(const std::string& tag, SearchOwner owner) {
    // The folder is asked for before the owner is moved from in the next line. An owner without
    // the function must be tested for, as calling an empty std::function throws; no folder at all
    // becomes an empty path.
    const Path folder = owner.activeFolder ? owner.activeFolder().value_or(Path()) : Path();
    SearchWindowController* window = show(folder, std::move(owner));
    window->model_->searchTag(tag);
    return window;
}

SearchWindowController::SearchWindowController(const Path& root, SearchOwner owner) : QWidget(nullptr, Qt::Window) {
    // The settings and the router are copied out first, because the owner is moved into the model
    // below and is not to be read after that.
    auto settings = owner.settings;
    router_ = owner.router;
    // The actions are made before the view, whose constructor takes them by reference. Like the
    // model and the view they are children of the window and go with it.
    actions_ = new CommandActions(*router_, this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qs(L("Find Files")));
    model_ = new SearchModel(root, std::move(owner), this);
    view_ = new SearchView(model_, *actions_, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    resize(760, 520);
    WindowFrame::keep(this, "FindFiles", std::move(settings));
}

// Clears the pointer for a window destroyed without being closed. After a close it may already
// name a newer window, which the comparison leaves in place.
SearchWindowController::~SearchWindowController() {
    if (sharedWindow() == this) sharedWindow() = nullptr;
}

// A sender whose object is not a list gives no rows, which validateCommand() takes as a reason to
// disable the command.
std::vector<int> SearchWindowController::rowsOf(const CommandSender& sender) {
    std::vector<int> rows;
    for (const QVariant& row : sender.object.toList()) rows.push_back(row.toInt());
    return rows;
}

bool SearchWindowController::handlesCommand(const QString& id) const { return id == Commands::showInActivePane; }

void SearchWindowController::performCommand(const QString& id, const CommandSender& sender) {
    if (id == Commands::showInActivePane) model_->reveal(rowsOf(sender));
}

CommandState SearchWindowController::validateCommand(const QString& id, const CommandSender& sender) const {
    CommandState state;
    if (id == Commands::showInActivePane) {
        const auto rows = rowsOf(sender);
        // The numbers come from outside the model and are checked against the rows it holds now:
        // with 10 results 9 passes and 10 does not. The sign is tested before the cast, which
        // would turn -1 into a huge number. One bad row disables the whole command.
        state.enabled = !rows.empty() && std::all_of(rows.begin(), rows.end(), [this](int row) {
            return row >= 0 && static_cast<std::size_t>(row) < model_->results().size();
        });
    }
    return state;
}

void SearchWindowController::closeEvent(QCloseEvent* event) {
    model_->stop();
    // Deletion after a close waits for the event loop. Clearing the pointer now makes a show() in
    // the meantime build a new window instead of raising one about to disappear.
    if (sharedWindow() == this) sharedWindow() = nullptr;
    QWidget::closeEvent(event);
}

}  // namespace varomel::app
