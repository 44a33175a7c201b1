/*
 * Builds the controls for a SyncModel and keeps the two in step. A change made in a control goes
 * through edit(), which hands the model a full set of options; the model's signals lead back to
 * showOptions() and showState(), which fill the widgets from the model, so the view holds no
 * options of its own. The rows of options, switches and buttons are arranged by the place
 * functions, which compare size hints with the width at hand and move widgets only when the
 * arrangement changes. They run while the view is built and on a resize, and the buttons also
 * after a change of state.
 */
#include "app/tools/SyncView.h"

#include "app/kit/ElidingLabel.h"
#include "app/kit/OnScreen.h"
#include "app/pane/FileListCells.h"

#include "app/kit/PlainText.h"
#include "app/kit/SegmentButton.h"
#include "app/tools/SyncLabels.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncTableModel.h"
#include "app/tools/ToolControls.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varomel::app {

using FolderSync::Direction;
using FolderSync::Side;

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

void secondary(QWidget* widget) { widget->setForegroundRole(QPalette::PlaceholderText); }

// Scales the font the widget has now, so the factors of repeated calls multiply: 0.9 twice gives
// 0.81.
void scaleFont(QWidget* widget, double factor) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * factor);
    widget->setFont(font);
}

}  // namespace

// The make functions come first because the layout, the connections and the show functions all use
// the widgets they create. The three show calls at the end fill in the texts, values and states
// from the model, which has sent no signal for them yet.
SyncView::SyncView(SyncModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    QLayout* folders = makeFolders();
    makeOptions();
    makeSwitches();
    QLayout* exclusions = makeExclusions();
    makeTable();
    QLayout* texts = makeTexts();
    makeActions();

    auto* column = new QVBoxLayout(this);
    // The 14 on the left and the 14 on the right make the 28 that the place functions and
    // minimumSizeHint() allow for margins, so these numbers must change together.
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addLayout(folders);
    column->addWidget(optionsRow_);
    column->addWidget(switchesBox_);
    column->addLayout(exclusions);
    column->addWidget(table_, 1);
    column->addLayout(texts);
    column->addWidget(actionsBox_);
    // The controls locked while a job runs. optionsRow_ stands for the direction, the comparison
    // and the time offset, since disabling a parent disables its children.
    optionControls_ = {optionsRow_, subfolders_, hidden_, skipEmpty_, trashOrphans_, exclude_, excludeLabel_};

    connectControls();
    connect(model_, &SyncModel::optionsChanged, this, &SyncView::showOptions);
    connect(model_, &SyncModel::stateChanged, this, &SyncView::showState);
    connect(model_, &SyncModel::rowsChanged, this, &SyncView::showState);
    connect(model_, &SyncModel::inclusionChanged, this, &SyncView::showState);
    showSideWords();
    showOptions();
    showState();
}

// The two folders, each its label and its path.
QLayout* SyncView::makeFolders() {
    auto* folders = new QGridLayout;
    folders->setHorizontalSpacing(10);
    folders->setVerticalSpacing(6);
    // Row 0 is the left folder and row 1 the right one, here and in showSideWords().
    for (int row = 0; row < 2; ++row) {
        folderLabels_[row] = plainLabel({}, this);
        secondary(folderLabels_[row]);
        // A path runs left to right, yet stands at the leading edge like the label before it; its
        // start gives way first, so the folder's own name stays in sight.
        auto* path = new ElidingLabel(Qt::ElideLeft, this);
        // With its width hint ignored, a long path is shortened instead of pushing the window
        // wider.
        path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // AlignAbsolute stops Qt from mirroring the alignment in a right-to-left layout, so the
        // leading edge is picked by hand: right there, left otherwise.
        path->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                           (QApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        path->setFullTextAsToolTip(true);
        path->setObjectName(row == 0 ? QStringLiteral("leftFolder") : QStringLiteral("rightFolder"));
        path->setFullText(q(DisplayText::isolatedPath((row == 0 ? model_->left() : model_->right()).native())));
        folderPaths_[row] = path;
        folders->addWidget(folderLabels_[row], row, 0);
        folders->addWidget(path, row, 1);
    }
    folderLabels_[0]->setObjectName(QStringLiteral("leftFolderLabel"));
    folderLabels_[1]->setObjectName(QStringLiteral("rightFolderLabel"));
    folders->setColumnStretch(1, 1);
    return folders;
}

// The options: the direction, then the comparison; on two rows where the language's words and
// the font need more than the window's width.
void SyncView::makeOptions() {
    optionsRow_ = new QWidget(this);
    // Ignoring the width hint lets the window become narrower than the options on one row, which
    // is what gives placeOptions() cause to break them up. The lower limit comes from
    // minimumSizeHint() instead.
    optionsRow_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    options_ = new QGridLayout(optionsRow_);
    options_->setContentsMargins(0, 0, 0, 0);
    options_->setHorizontalSpacing(16);
    options_->setVerticalSpacing(6);
    makeDirection();
    makeComparison();
    // Measures both groups, so it must follow the two calls that make them.
    placeOptions();
}

// The three directions, as buttons side by side, after their label or under it.
void SyncView::makeDirection() {
    directionGroup_ = new QWidget(optionsRow_);
    directionGrid_ = new QGridLayout(directionGroup_);
    directionGrid_->setContentsMargins(0, 0, 0, 0);
    directionGrid_->setHorizontalSpacing(16);
    directionGrid_->setVerticalSpacing(6);
    directionLabel_ = plainLabel(L("Direction:"), directionGroup_);
    // The buttons side by side as one control: a widget of their own, whose size follows their
    // texts (a nested layout keeps what it measured before they had them).
    directionSegments_ = new QWidget(directionGroup_);
    auto* segments = new QHBoxLayout(directionSegments_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    direction_ = new QButtonGroup(this);
    direction_->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        auto* button = new SegmentToolButton(directionSegments_);
        button->setCheckable(true);
        button->setAutoRaise(false);
        // The raw name comes with a length, which is passed on rather than relying on a
        // terminating zero.
        const auto raw = FolderSync::toRaw(FolderSync::allDirections[static_cast<std::size_t>(i)]);
        button->setObjectName(QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size())));
        // The button's id is its index in allDirections. connectControls() turns a clicked id back
        // into a direction by that index, and showOptions() and showSideWords() go through the
        // buttons in the same order.
        direction_->addButton(button, i);
        directionButtons_[i] = button;
        segments->addWidget(button);
    }
    // A first arrangement, which placeOptions() may change once it knows the width.
    placeDirection(false);
}

// Puts the buttons beside the label, in column 1 of row 0, or under it, in column 0 of row 1.
// directionPlaced_ lets the first call through whatever the flag holds; later calls with the same
// answer return at once, so frequent resizes cost no layout work.
void SyncView::placeDirection(bool underLabel) {
    if (directionPlaced_ && underLabel == directionUnderLabel_) return;
    directionPlaced_ = true;
    directionUnderLabel_ = underLabel;
    directionGrid_->removeWidget(directionLabel_);
    directionGrid_->removeWidget(directionSegments_);
    directionGrid_->addWidget(directionLabel_, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
    if (underLabel) directionGrid_->addWidget(directionSegments_, 1, 0, Qt::AlignLeading);
    else directionGrid_->addWidget(directionSegments_, 0, 1, Qt::AlignLeading);
}

// The width the direction would need in either arrangement, whichever is in place now, so
// placeOptions() can decide before it moves anything. With a label of 70, buttons of 240 and a
// spacing of 16 it gives 326 side by side and 240 with the buttons below.
int SyncView::directionWidth(bool underLabel) const {
    const int label = directionLabel_->sizeHint().width();
    const int segments = directionSegments_->sizeHint().width();
    return underLabel ? std::max(label, segments) : label + directionGrid_->horizontalSpacing() + segments;
}

// How items are compared, and the hours one side's clock is off by.
void SyncView::makeComparison() {
    comparisonGroup_ = new QWidget(optionsRow_);
    comparisonRow_ = new QGridLayout(comparisonGroup_);
    comparisonRow_->setContentsMargins(0, 0, 0, 0);
    comparisonRow_->setHorizontalSpacing(16);
    comparisonRow_->setVerticalSpacing(6);
    comparison_ = new QComboBox(comparisonGroup_);
    comparison_->setObjectName(QStringLiteral("comparison"));
    // Each item carries its enum value as data. connectControls() reads it back and showOptions()
    // searches for it, so the order of the items is free to change.
    comparison_->addItem(q(L("Size and date")), static_cast<int>(FolderSync::Comparison::sizeAndDate));
    comparison_->addItem(q(L("Size")), static_cast<int>(FolderSync::Comparison::size));
    comparison_->addItem(q(L("Date")), static_cast<int>(FolderSync::Comparison::date));
    comparisonLabel_ = plainLabel(L("Compare:"), comparisonGroup_);
    comparisonLabel_->setBuddy(comparison_);
    timeOffset_ = new QSpinBox(comparisonGroup_);
    timeOffset_->setObjectName(QStringLiteral("timeOffset"));
    timeOffset_->setRange(-12, 12);
    // The time offset is not added here: placeOptions() chooses its cell, to the right of the
    // comparison or under it.
    comparisonRow_->addWidget(comparisonLabel_, 0, 0);
    comparisonRow_->addWidget(comparison_, 0, 1);
}

// The switches: one row, or two where the language's words need more than the window's width.
void SyncView::makeSwitches() {
    switchesBox_ = new QWidget(this);
    switchesBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    switches_ = new QGridLayout(switchesBox_);
    switches_->setContentsMargins(0, 0, 0, 0);
    switches_->setHorizontalSpacing(16);
    switches_->setVerticalSpacing(6);
    subfolders_ = new QCheckBox(q(L("Include subfolders")), this);
    hidden_ = new QCheckBox(q(L("Include hidden items")), this);
    skipEmpty_ = new QCheckBox(q(L("Skip empty folders")), this);
    trashOrphans_ = new QCheckBox(q(L("Move orphans to the Trash")), this);
    trashOrphans_->setObjectName(QStringLiteral("trashOrphans"));
    trashOrphans_->setToolTip(q(L("Items that exist only on the target side go to the Trash, so the target matches the source.")));
    // Needs the four boxes above, whose size hints it adds up. Adding them to the grid also makes
    // them children of switchesBox_.
    placeSwitches();
}

// The names and patterns the comparison passes over.
QLayout* SyncView::makeExclusions() {
    auto* exclusions = new QHBoxLayout;
    exclude_ = new QLineEdit(this);
    exclude_->setObjectName(QStringLiteral("exclude"));
    exclude_->setPlaceholderText(
        q(DisplayText::withTypedExample(L("Names or patterns, such as *.tmp; node_modules"), "*.tmp; node_modules")));
    excludeLabel_ = plainLabel(L("Exclude:"), this);
    excludeLabel_->setBuddy(exclude_);
    exclusions->addWidget(excludeLabel_);
    exclusions->addWidget(exclude_, 1);
    return exclusions;
}

// What a sync would change, a row for each item.
void SyncView::makeTable() {
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("rows"));
    // The table owns its table model, which therefore goes when the table does; the SyncModel
    // behind it is only pointed to.
    table_->setModel(new SyncTableModel(model_, table_));
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setSortingEnabled(false);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideLeft);
    table_->setItemDelegateForColumn(SyncTableModel::item, new FileCell(table_, Qt::ElideLeft));
    table_->setShowGrid(false);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    // The row height follows the font: a font height of 17 gives rows of 25.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    auto* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setMinimumSectionSize(24);
    header->setSectionResizeMode(SyncTableModel::tick, QHeaderView::Fixed);
    header->resizeSection(SyncTableModel::tick, 24);
    header->setSectionResizeMode(SyncTableModel::item, QHeaderView::Stretch);
    // Actions, sizes and dates are never cut, in any language: their columns take what their texts
    // need and the Item column gives way, shortening names in the middle.
    for (int c : {int(SyncTableModel::action), int(SyncTableModel::leftSide), int(SyncTableModel::rightSide)})
        header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

// Under the table: the summary and the status on a row of their own, where they read whole at any
// width and in any language.
QLayout* SyncView::makeTexts() {
    auto* texts = new QHBoxLayout;
    busy_ = new QProgressBar(this);
    // An empty range makes the bar a moving busy sign without a percentage; how far a sync has
    // come is told in the status line.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(48, 12);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    summary_ = plainLabel({}, this);
    summary_->setObjectName(QStringLiteral("summary"));
    status_ = plainLabel({}, this);
    status_->setObjectName(QStringLiteral("status"));
    // A long hint takes a second line rather than being cut.
    for (auto* text : {summary_, status_}) {
        text->setWordWrap(true);
        // As with the paths, the width hint is ignored so that a long text cannot widen the
        // window.
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    secondary(status_);
    scaleFont(status_, 0.9);
    lines->addWidget(summary_);
    lines->addWidget(status_);
    texts->addWidget(busy_);
    texts->addLayout(lines, 1);
    return texts;
}

// Under the texts, the buttons: those for the list at the leading end and those that run at the
// trailing end, on two rows where the language's words and the font need more than the window's
// width.
void SyncView::makeActions() {
    actionsBox_ = new QWidget(this);
    actionsBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    actions_ = new QGridLayout(actionsBox_);
    actions_->setContentsMargins(0, 0, 0, 0);
    actions_->setHorizontalSpacing(16);
    actions_->setVerticalSpacing(6);
    // Each group is a widget of its own, so placeActions() can move it as one piece. Its buttons
    // must stay its direct children, because buttonsWidth() looks no deeper.
    listButtons_ = new QWidget(actionsBox_);
    auto* listRow = new QHBoxLayout(listButtons_);
    listRow->setContentsMargins(0, 0, 0, 0);
    runButtons_ = new QWidget(actionsBox_);
    auto* runRow = new QHBoxLayout(runButtons_);
    runRow->setContentsMargins(0, 0, 0, 0);
    savePreset_ = new QPushButton(q(L("Save as Preset…")), listButtons_);
    savePreset_->setObjectName(QStringLiteral("savePreset"));
    savePreset_->setToolTip(q(L("Save both folders and these options under a name, to run again from Commands › Sync Presets or the sidebar")));
    checkAll_ = new QPushButton(q(L("Check All")), listButtons_);
    checkAll_->setObjectName(QStringLiteral("checkAll"));
    uncheckAll_ = new QPushButton(q(L("Uncheck All")), listButtons_);
    uncheckAll_->setObjectName(QStringLiteral("uncheckAll"));
    stop_ = new QPushButton(q(L("Stop")), runButtons_);
    stop_->setObjectName(QStringLiteral("stop"));
    compare_ = new QPushButton(q(L("Compare")), runButtons_);
    compare_->setObjectName(QStringLiteral("compare"));
    sync_ = new QPushButton(q(L("Sync")), runButtons_);
    sync_->setObjectName(QStringLiteral("sync"));
    // In a dialog, push buttons otherwise become the default one as they take the focus. With that
    // off, the default stays where showState() puts it.
    for (auto* button : {savePreset_, checkAll_, uncheckAll_, stop_, compare_, sync_}) button->setAutoDefault(false);
    for (auto* button : {savePreset_, checkAll_, uncheckAll_}) listRow->addWidget(button);
    for (auto* button : {stop_, compare_, sync_}) runRow->addWidget(button);
}

// Every change of an option goes to the model at once; the buttons act on it.
void SyncView::connectControls() {
    // idClicked comes from a click and not from setChecked(), so showOptions() cannot set it off.
    connect(direction_, &QButtonGroup::idClicked, this,
            [this](int id) { edit([&](auto& o) { o.direction = FolderSync::allDirections[static_cast<std::size_t>(id)]; }); });
    // This signal, like valueChanged and toggled below, is also sent when code sets the value,
    // which is why showOptions() blocks signals while it fills the controls.
    connect(comparison_, &QComboBox::currentIndexChanged, this, [this](int index) {
        auto c = static_cast<FolderSync::Comparison>(comparison_->itemData(index).toInt());
        edit([&](auto& o) { o.comparison = c; });
    });
    connect(timeOffset_, &QSpinBox::valueChanged, this, [this](int v) { edit([&](auto& o) { o.timeOffsetHours = v; }); });
    connect(subfolders_, &QCheckBox::toggled, this, [this](bool on) { edit([&](auto& o) { o.includeSubfolders = on; }); });
    connect(hidden_, &QCheckBox::toggled, this, [this](bool on) { edit([&](auto& o) { o.includeHidden = on; }); });
    connect(skipEmpty_, &QCheckBox::toggled, this, [this](bool on) { edit([&](auto& o) { o.skipEmptyFolders = on; }); });
    connect(trashOrphans_, &QCheckBox::toggled, this, [this](bool on) { edit([&](auto& o) { o.trashOrphans = on; }); });
    // textEdited reports typing but not setText(), so text put in from the model is not sent back.
    connect(exclude_, &QLineEdit::textEdited, this, [this](const QString& t) { edit([&](auto& o) { o.exclude = t.toStdString(); }); });

    connect(savePreset_, &QPushButton::clicked, this, &SyncView::savePresetRequested);
    connect(checkAll_, &QPushButton::clicked, model_, [this] { model_->setAll(true); });
    connect(uncheckAll_, &QPushButton::clicked, model_, [this] { model_->setAll(false); });
    connect(stop_, &QPushButton::clicked, model_, &SyncModel::cancel);
    connect(compare_, &QPushButton::clicked, model_, &SyncModel::compare);
    connect(sync_, &QPushButton::clicked, model_, &SyncModel::sync);
}

// Puts the four boxes on one row if they fit and otherwise on two rows of two. The 16 must match
// the horizontal spacing set in makeSwitches(). Box widths of 150, 160, 150 and 210 need 670 + 3 *
// 16 = 718: a width of 732 takes them on one row, a width of 700 does not.
void SyncView::placeSwitches() {
    const QList<QCheckBox*> boxes = {subfolders_, hidden_, skipEmpty_, trashOrphans_};
    int needed = 16 * (static_cast<int>(boxes.size()) - 1);
    for (auto* box : boxes) needed += box->sizeHint().width();
    // Until the box has a width of its own, the view's width without its margins stands in for it.
    const int available = switchesBox_->width() > 0 ? switchesBox_->width() : width() - 28;
    const int columns = needed <= available ? 4 : 2;
    if (columns == switchColumns_) return;
    switchColumns_ = columns;
    // With two columns, box 3 lands in row 1, column 1. Adding a box that is already in the grid
    // moves it.
    for (int i = 0; i < boxes.size(); ++i) switches_->addWidget(boxes[i], i / columns, i % columns);
    // The empty column after the last box takes the spare width, which keeps the boxes together at
    // the leading end. The other columns are set back to 0 because an earlier arrangement may have
    // given one of them the stretch.
    for (int c = 0; c < 5; ++c) switches_->setColumnStretch(c, c == columns ? 1 : 0);
}

// The counterpart of directionWidth() for the comparison. With a label of 70, a comparison box of
// 130, an offset box of 140 and a spacing of 16 it gives 372 on one row; with the offset below,
// the wider box counts and it gives 86 + 140 = 226.
int SyncView::comparisonWidth(bool offsetBelow) const {
    const int spacing = comparisonRow_->horizontalSpacing();
    const int label = comparisonLabel_->sizeHint().width() + spacing;
    if (offsetBelow) return label + std::max(comparison_->sizeHint().width(), timeOffset_->sizeHint().width());
    return label + comparison_->sizeHint().width() + spacing + timeOffset_->sizeHint().width();
}

// Decides in three steps, each building on the one before: where the time offset goes, where the
// direction's buttons go, and whether the two groups share a row. The first two steps ask whether
// a group fits on its own, the last whether both fit together as now arranged.
void SyncView::placeOptions() {
    const int available = optionsRow_->width() > 0 ? optionsRow_->width() : width() - 28;
    // The time offset goes under the comparison where the two do not fit side by side.
    const bool offsetBelow = comparisonWidth(false) > available;
    // The first call must place the offset whatever the answer, since makeComparison() left it out
    // of the grid.
    if (!optionsPlaced_ || offsetBelow != offsetBelow_) {
        offsetBelow_ = offsetBelow;
        comparisonRow_->removeWidget(timeOffset_);
        if (offsetBelow) comparisonRow_->addWidget(timeOffset_, 1, 1, Qt::AlignLeading);
        else comparisonRow_->addWidget(timeOffset_, 0, 2);
    }
    // On a narrow window the direction's buttons go under their label.
    const bool underLabel = directionWidth(false) > available;
    placeDirection(underLabel);
    // With a direction of 326, a comparison of 372 and a spacing of 16 this is 714: one row at a
    // width of 732, two rows at 700.
    const int needed = directionWidth(underLabel) + options_->horizontalSpacing() + comparisonWidth(offsetBelow);
    const bool twoRows = needed > available;
    // The return skips the outer grid alone; changes inside the groups have been made by now.
    if (optionsPlaced_ && twoRows == optionsOnTwoRows_) return;
    optionsPlaced_ = true;
    optionsOnTwoRows_ = twoRows;
    options_->addWidget(directionGroup_, 0, 0);
    options_->addWidget(comparisonGroup_, twoRows ? 1 : 0, twoRows ? 0 : 1);
    // Column 2 stays empty and takes the spare width, so the groups keep to the leading end.
    options_->setColumnStretch(2, 1);
    options_->setAlignment(directionGroup_, Qt::AlignLeading);
    options_->setAlignment(comparisonGroup_, Qt::AlignLeading);
}

// Adds up the buttons that are not hidden and the gaps between them: buttons of 130, 90 and 100
// with a spacing of 6 need 320 + 12 = 332. With none shown the number of gaps would be -1, so it
// is held at 0.
int SyncView::buttonsWidth(QWidget* group) const {
    int width = 0;
    int shown = 0;
    for (auto* button : group->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        // isHidden() tells whether the button itself was hidden. isVisible() would be false for
        // every button until the window is on screen, and the width would come out as 0.
        if (button->isHidden()) continue;
        width += button->sizeHint().width();
        ++shown;
    }
    return width + std::max(0, shown - 1) * group->layout()->spacing();
}

// On one row the groups take columns 0 and 2, and column 1 stretches to push them apart. On two
// rows each group spans the three columns, so its alignment works across the full width. Besides
// the resize, showState() calls this, because the buttons it shows and hides change the width
// needed.
void SyncView::placeActions() {
    const int needed = buttonsWidth(listButtons_) + actions_->horizontalSpacing() + buttonsWidth(runButtons_);
    const int available = actionsBox_->width() > 0 ? actionsBox_->width() : width() - 28;
    const bool twoRows = needed > available;
    if (actionsPlaced_ && twoRows == actionsOnTwoRows_) return;
    actionsPlaced_ = true;
    actionsOnTwoRows_ = twoRows;
    actions_->removeWidget(listButtons_);
    actions_->removeWidget(runButtons_);
    if (twoRows) {
        actions_->addWidget(listButtons_, 0, 0, 1, 3, Qt::AlignLeading);
        actions_->addWidget(runButtons_, 1, 0, 1, 3, Qt::AlignTrailing);
    } else {
        actions_->addWidget(listButtons_, 0, 0, Qt::AlignLeading);
        actions_->addWidget(runButtons_, 0, 2, Qt::AlignTrailing);
    }
    actions_->setColumnStretch(1, 1);
}

void SyncView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOptions();
    placeSwitches();
    placeActions();
}

// The window is never narrower than its wider group of buttons nor than the wider of the option
// groups (the direction's buttons under their label), which grow with the font and the language's
// words; nor smaller than it was drawn for, where its screen has that room.
QSize SyncView::minimumSizeHint() const {
    // The drawn size of 760 by 440 is first cut to the room on the screen: with room for 700 by
    // 600 it counts as 700 by 440.
    QSize least = QWidget::minimumSizeHint().expandedTo(QSize(760, 440).boundedTo(OnScreen::room(window())));
    const int margins = 28;
    // The rows ignore their width hints and so add nothing to the layout's own minimum. Their
    // narrowest forms are added here, and they may take the width past the screen's room.
    least.setWidth(std::max({least.width(), directionWidth(true) + margins,
                             comparisonWidth(true) + margins, buttonsWidth(listButtons_) + margins,
                             buttonsWidth(runButtons_) + margins}));
    return least;
}

// Applies the change to a copy and passes the copy to setOptions(), which needs to compare the new
// options with the current ones to know whether the rows still hold. Options other than the
// changed one go back as the model has them.
template <typename Edit>
void SyncView::edit(Edit change) {
    FolderSync::Options options = model_->options();
    change(options);
    model_->setOptions(options);
}

// Sets the texts that depend on the layout direction. The direction buttons are made without a
// text, so directionWidth() has their real size only after this.
void SyncView::showSideWords() {
    const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
    folderLabels_[0]->setText(q(SyncLabels::folderLabel(Side::left, rtl)));
    folderLabels_[1]->setText(q(SyncLabels::folderLabel(Side::right, rtl)));
    for (int i = 0; i < 3; ++i)
        directionButtons_[i]->setText(q(SyncLabels::directionLabel(FolderSync::allDirections[static_cast<std::size_t>(i)], rtl)));
    ToolControls::labelSpinBox(timeOffset_, SyncLabels::offsetLabel(rtl));
    timeOffset_->setToolTip(q(SyncLabels::offsetToolTip(rtl)));
}

// Fills the controls from the model. Signals are blocked meanwhile, since setting a value could
// otherwise run edit() and send options back to the model halfway through. The blocks are lifted
// before showState(), which touches no option's value.
void SyncView::showOptions() {
    const auto& o = model_->options();
    QList<QObject*> controls = {direction_, comparison_, timeOffset_, subfolders_, hidden_, skipEmpty_, trashOrphans_, exclude_};
    for (auto* c : controls) c->blockSignals(true);
    for (int i = 0; i < 3; ++i)
        directionButtons_[i]->setChecked(FolderSync::allDirections[static_cast<std::size_t>(i)] == o.direction);
    comparison_->setCurrentIndex(comparison_->findData(static_cast<int>(o.comparison)));
    timeOffset_->setValue(static_cast<int>(o.timeOffsetHours));
    subfolders_->setChecked(o.includeSubfolders);
    hidden_->setChecked(o.includeHidden);
    skipEmpty_->setChecked(o.skipEmptyFolders);
    trashOrphans_->setChecked(o.trashOrphans);
    // Typing in this field can lead back here through the model, so the text is set without a
    // plain setText(), which would move the caret to the end.
    ToolControls::setTextKeepingCaret(exclude_, o.exclude);
    for (auto* c : controls) c->blockSignals(false);
    // optionsChanged is connected to this method alone, yet the direction also decides whether the
    // orphans switch is enabled, which showState() sets.
    showState();
}

// Derives every flag and text anew from the model, so it does not matter which signal led here or
// how many came before.
void SyncView::showState() {
    const bool busy = model_->isBusy();
    const bool hasRows = model_->compared() && !model_->rows().empty();
    for (auto* w : optionControls_) w->setEnabled(!busy);
    // Must follow the loop, which enables this switch along with the others. It stays off for both
    // ways, where orphans are never moved to the Trash.
    trashOrphans_->setEnabled(!busy && model_->options().direction != Direction::bothWays);
    busy_->setVisible(busy);

    summary_->setVisible(hasRows);
    if (hasRows) summary_->setText(q(model_->summary()));
    // Progress replaces the status only while a sync runs and has something to tell; a comparison
    // shows the status.
    const bool showProgress = model_->isRunning() && !model_->progressText().empty();
    status_->setText(q(showProgress ? model_->progressText() : model_->status()));

    savePreset_->setEnabled(!busy);
    checkAll_->setVisible(hasRows);
    uncheckAll_->setVisible(hasRows);
    checkAll_->setEnabled(!busy);
    uncheckAll_->setEnabled(!busy);
    // Stop takes the place of Compare and Sync while a job runs, and gives it back afterwards.
    stop_->setVisible(busy);
    compare_->setVisible(!busy);
    compare_->setEnabled(model_->canCompare());
    sync_->setVisible(!busy);
    sync_->setEnabled(model_->hasIncluded());
    // The default follows the next step: Compare before a comparison, Sync after one, and neither
    // while a job runs.
    compare_->setDefault(!busy && !model_->compared());
    sync_->setDefault(!busy && model_->compared());
    // Comes last because it counts the buttons shown, which the lines above may have changed.
    placeActions();
}

// Names the button for the next step by the same rule as showState(), but gives null while a job
// runs or when the two folders cannot be synced, so callers must check for it. The view keeps
// ownership of the button.
QPushButton* SyncView::defaultButton() const {
    if (model_->isBusy() || !model_->canCompare()) return nullptr;
    return model_->compared() ? sync_ : compare_;
}

}  // namespace varomel::app
