/*
 * Edits a batch rename rule and shows its effect in one widget. A change in a field copies the
 * model's rule, alters one member and hands the copy back through edit(); the model's signals lead
 * to showRule, showRows and showRunning, which refresh the widgets from the model. The view keeps
 * no rule of its own, so what it shows comes from the model. The make methods fill the member
 * pointers and must run before the fields are listed and connected. Column widths and the place of
 * the case selector depend on the room there is, and are worked out again on a resize.
 */
#include "app/tools/BatchRenameView.h"

#include "app/kit/OnScreen.h"
#include "app/kit/PlainText.h"
#include "app/pane/FileListCells.h"

#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenamePreviewModel.h"
#include "app/tools/ToolColors.h"
#include "app/tools/ToolControls.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace varomel::app {

namespace {



QLineEdit* field(const char* name, const std::string& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    // The object name is a fixed, untranslated string, so a field can be looked up by it in any
    // language.
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(qs(placeholder));
    return edit;
}

QSpinBox* spinBox(const char* name, const std::string& label, int minimum, int maximum, QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    box->setSingleStep(1);
    ToolControls::labelSpinBox(box, label);
    return box;
}

// A preset may hold a counter beyond what the field offers; the field then reaches as far as that
// value, so it shows what the names will use.
void showCounter(QSpinBox* box, std::int64_t value, std::int64_t minimum, std::int64_t maximum) {
    // The rule counts in 64 bits and the spin box in int, so every bound is clamped to int before
    // the cast. With an offered range of 1 to 10, a value of 25 widens the range to 1 to 25, and a
    // later value of 4 brings it back to 1 to 10.
    constexpr std::int64_t intMin = std::numeric_limits<int>::min(), intMax = std::numeric_limits<int>::max();
    box->setRange(static_cast<int>(std::clamp(std::min(value, minimum), intMin, intMax)),
                  static_cast<int>(std::clamp(std::max(value, maximum), intMin, intMax)));
    // Set after the range, because QSpinBox forces a value into the range it has at that moment.
    box->setValue(static_cast<int>(std::clamp(value, intMin, intMax)));
}

// Reasons are cut at their end; names keep both ends in sight.
class ReasonCell : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The option arrives with the table's own elide mode, which cuts in the middle; changing it
    // after the base call affects the cells of this delegate's column alone.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideRight;
    }
};

}  // namespace

BatchRenameView::BatchRenameView(BatchRenameModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    // The parts are created in the order they are read, from the name field to the buttons, since
    // Qt's Tab order follows the order of creation. The returned layouts have no parent until the
    // column takes them in below.
    QLayout* grid = makeRuleFields();
    QLayout* help = makeHelp();
    makeTable();
    QLayout* bottom = makeButtons();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    column->addLayout(grid);
    column->addLayout(help);
    column->addWidget(table_, 1);
    column->addLayout(bottom);

    // These are blocked together in showRule and disabled together in showRunning. Cancel is left
    // out so that it stays usable during a run, and Rename because its state comes from
    // canRename().
    fields_ = {name_, extension_, find_, replace_, regularExpression_, caseSensitive_, caseChange_,
               start_, step_, digits_, savePreset_};

    connectFields();
    connect(model_, &BatchRenameModel::ruleChanged, this, &BatchRenameView::showRule);
    connect(model_, &BatchRenameModel::rowsChanged, this, &BatchRenameView::showRows);
    connect(model_, &BatchRenameModel::runningChanged, this, &BatchRenameView::showRunning);
    // The signals tell only of later changes, so what the model already holds is shown once by
    // hand.
    showRule();
    showRows();
    showRunning();
}

// The rule's fields: the templates of the name and the extension, find and replace with their
// switches and the case, and the counter.
QLayout* BatchRenameView::makeRuleFields() {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);

    name_ = field("nameTemplate", "[N]", this);
    extension_ = field("extensionTemplate", "[E]", this);
    // Room for a few tokens, in the font the fields are drawn in.
    const int letter = fontMetrics().averageCharWidth();
    extension_->setFixedWidth(12 * letter);
    grid->addWidget(plainLabel(L("Name:"), this), 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(plainLabel(L("Extension:"), this), 0, 2);
    grid->addWidget(extension_, 0, 3);

    find_ = field("find", L("Text to find"), this);
    replace_ = field("replace", L("Replacement"), this);
    replace_->setFixedWidth(20 * letter);
    grid->addWidget(plainLabel(L("Find:"), this), 1, 0);
    grid->addWidget(find_, 1, 1);
    grid->addWidget(plainLabel(L("Replace:"), this), 1, 2);
    grid->addWidget(replace_, 1, 3);

    grid->addWidget(makeSwitches(), 2, 1, 1, 3);

    QLayout* counter = makeCounter();
    grid->addWidget(plainLabel(L("Counter [C]:"), this), 3, 0);
    grid->addLayout(counter, 3, 1, 1, 3);
    // Only column 1 stretches: a wider window gives its extra room to the name and find fields,
    // while the extension and replacement keep their fixed widths.
    grid->setColumnStretch(1, 1);
    return grid;
}

// The switches, then the case: on two rows where the language's words and the font need more
// than the window's width.
QWidget* BatchRenameView::makeSwitches() {
    switchesBox_ = new QWidget(this);
    // With the horizontal size hint ignored, the one-row width of the switches does not force the
    // window wide. The box takes what the grid gives it, down to the minimum that placeSwitches
    // sets.
    switchesBox_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    switches_ = new QGridLayout(switchesBox_);
    switches_->setContentsMargins(0, 0, 0, 0);
    switches_->setHorizontalSpacing(14);
    switches_->setVerticalSpacing(6);
    regularExpression_ = new QCheckBox(qs(L("Regular expression")), switchesBox_);
    regularExpression_->setObjectName(QStringLiteral("regularExpression"));
    caseSensitive_ = new QCheckBox(qs(L("Case sensitive")), switchesBox_);
    caseSensitive_->setObjectName(QStringLiteral("caseSensitive"));
    caseGroup_ = new QWidget(switchesBox_);
    auto* caseRow = new QHBoxLayout(caseGroup_);
    caseRow->setContentsMargins(0, 0, 0, 0);
    caseChange_ = new QComboBox(caseGroup_);
    caseChange_->setObjectName(QStringLiteral("caseChange"));
    // Each entry carries its enum value as item data. Showing and writing the case both go through
    // that data, so the order of the entries can change without touching either.
    caseChange_->addItem(qs(L("Unchanged")), static_cast<int>(BatchRenameRule::CaseChange::none));
    caseChange_->addItem(qs(L("lowercase")), static_cast<int>(BatchRenameRule::CaseChange::lower));
    caseChange_->addItem(qs(L("UPPERCASE")), static_cast<int>(BatchRenameRule::CaseChange::upper));
    caseChange_->addItem(qs(L("Title Case")), static_cast<int>(BatchRenameRule::CaseChange::title));
    auto* caseLabel = plainLabel(L("Case:"), caseGroup_);
    caseLabel->setBuddy(caseChange_);
    caseRow->addWidget(caseLabel);
    caseRow->addWidget(caseChange_);
    switches_->addWidget(regularExpression_, 0, 0);
    switches_->addWidget(caseSensitive_, 0, 1);
    // This puts caseGroup_ into the grid for the first time. It measures both check boxes and the
    // group, so all three must be complete by now.
    placeSwitches();
    return switchesBox_;
}

QLayout* BatchRenameView::makeCounter() {
    auto* counter = new QHBoxLayout;
    counter->setSpacing(12);
    // showRule passes the same limits to showCounter, which sets the range anew each time; a limit
    // changed here has to change there too.
    start_ = spinBox("counterStart", L("Start %lld"), 0, int(BatchRenameRule::maxCounterStart), this);
    step_ = spinBox("counterStep", L("Step %lld"), 1, int(BatchRenameRule::maxCounterStep), this);
    digits_ = spinBox("counterDigits", L("Digits %lld"), 1, int(BatchRenameRule::maxCounterDigits), this);
    counter->addWidget(start_);
    counter->addWidget(step_);
    counter->addWidget(digits_);
    counter->addStretch(1);
    return counter;
}

// What the tokens of the templates stand for.
QLayout* BatchRenameView::makeHelp() {
    auto* help = new QVBoxLayout;
    help->setSpacing(2);
    for (const auto& line : {L("Tokens: [N] name without extension, [E] extension, [C] counter, [P] parent folder name."),
                             L("Dates: [D] modified, [DC] created, [DT] today, as %@. Add a format: [D:yyyyMMdd_HHmm].",
                               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")).toStdString())}) {
        auto* label = plainLabel(line, this);
        // A palette role instead of a fixed colour lets the label follow a switch between light
        // and dark by itself.
        label->setForegroundRole(QPalette::PlaceholderText);
        QFont small = label->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        label->setFont(small);
        label->setWordWrap(true);
        help->addWidget(label);
    }
    return help;
}

// The items with their names before and after, and why a name cannot be taken.
void BatchRenameView::makeTable() {
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("preview"));
    // A view does not take ownership of its model or its delegates, so each of them gets the table
    // as parent and goes away with it.
    table_->setModel(new BatchRenamePreviewModel(model_, table_));
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->setItemDelegateForColumn(BatchRenamePreviewModel::status, new ReasonCell(table_));
    auto* names = new FileCell(table_);
    table_->setItemDelegateForColumn(BatchRenamePreviewModel::currentName, names);
    table_->setItemDelegateForColumn(BatchRenamePreviewModel::newName, names);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->horizontalHeader()->setStretchLastSection(true);
    // The viewport also changes its width when a vertical scroll bar comes or goes, which a resize
    // of this widget would not reveal.
    table_->viewport()->installEventFilter(this);
    // Without focus on the table, Tab goes from the last counter field straight to the buttons.
    table_->setFocusPolicy(Qt::NoFocus);
}

// The summary and the buttons.
QLayout* BatchRenameView::makeButtons() {
    auto* bottom = new QHBoxLayout;
    summary_ = plainLabel({}, this);
    summary_->setObjectName(QStringLiteral("summary"));
    QFont caption = summary_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    summary_->setFont(caption);
    // Beside the buttons a long summary takes a second line rather than widening the window.
    summary_->setWordWrap(true);
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    savePreset_ = new QPushButton(qs(L("Save as Preset…")), this);
    savePreset_->setObjectName(QStringLiteral("savePreset"));
    savePreset_->setToolTip(qs(L("Save these settings under a name, to use again from Commands › Rename Presets or the sidebar")));
    // In a dialog, an auto-default button that has the focus takes over the Enter key. With this
    // off here and on Cancel, Enter stays with Rename.
    savePreset_->setAutoDefault(false);
    cancel_ = new QPushButton(qs(L("Cancel")), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    cancel_->setAutoDefault(false);
    rename_ = new QPushButton(qs(L("Rename")), this);
    rename_->setObjectName(QStringLiteral("rename"));
    rename_->setDefault(true);
    bottom->addWidget(summary_, 1);
    bottom->addWidget(savePreset_);
    bottom->addWidget(cancel_);
    bottom->addWidget(rename_);
    return bottom;
}

// Every edit writes the rule back to the model at once; the buttons act on it.
void BatchRenameView::connectFields() {
    // textEdited reports the user's typing and not a setText. The signals of the check boxes, the
    // combo box and the spin boxes also fire for changes made by code, which is why showRule
    // blocks them.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { edit([&](auto& r) { r.nameTemplate = t.toStdString(); }); });
    connect(extension_, &QLineEdit::textEdited, this, [this](const QString& t) { edit([&](auto& r) { r.extensionTemplate = t.toStdString(); }); });
    connect(find_, &QLineEdit::textEdited, this, [this](const QString& t) { edit([&](auto& r) { r.find = t.toStdString(); }); });
    connect(replace_, &QLineEdit::textEdited, this, [this](const QString& t) { edit([&](auto& r) { r.replace = t.toStdString(); }); });
    connect(regularExpression_, &QCheckBox::toggled, this, [this](bool on) { edit([&](auto& r) { r.useRegularExpression = on; }); });
    connect(caseSensitive_, &QCheckBox::toggled, this, [this](bool on) { edit([&](auto& r) { r.caseSensitive = on; }); });
    connect(caseChange_, &QComboBox::currentIndexChanged, this, [this](int index) {
        auto change = static_cast<BatchRenameRule::CaseChange>(caseChange_->itemData(index).toInt());
        edit([&](auto& r) { r.caseChange = change; });
    });
    connect(start_, &QSpinBox::valueChanged, this, [this](int v) { edit([&](auto& r) { r.counterStart = v; }); });
    connect(step_, &QSpinBox::valueChanged, this, [this](int v) { edit([&](auto& r) { r.counterStep = v; }); });
    connect(digits_, &QSpinBox::valueChanged, this, [this](int v) { edit([&](auto& r) { r.counterDigits = v; }); });

    // Saving a preset and cancelling leave the view as signals for its owner to handle; Rename
    // goes directly to the model.
    connect(savePreset_, &QPushButton::clicked, this, &BatchRenameView::savePresetRequested);
    connect(cancel_, &QPushButton::clicked, this, &BatchRenameView::cancelRequested);
    connect(rename_, &QPushButton::clicked, model_, &BatchRenameModel::apply);
}

// Starts from the model's rule and not from what the fields show, so members that were not edited
// keep their exact values, even a counter too large for its spin box. The comparison spares the
// model a setRule when the edit changes nothing.
template <typename Edit>
void BatchRenameView::edit(Edit change) {
    BatchRenameRule rule = model_->rule();
    change(rule);
    if (rule != model_->rule()) model_->setRule(rule);
}

void BatchRenameView::showRule() {
    const auto& rule = model_->rule();
    // Without the block, filling the fields could write to the model. If a step field shows 25 in
    // a range widened to 1 to 25 and the new rule says 2, setting a range of 1 to 10 first forces
    // the field to 10, and that 10 would go into the rule through edit().
    for (auto* w : fields_) w->blockSignals(true);
    ToolControls::setTextKeepingCaret(name_, rule.nameTemplate);
    ToolControls::setTextKeepingCaret(extension_, rule.extensionTemplate);
    ToolControls::setTextKeepingCaret(find_, rule.find);
    ToolControls::setTextKeepingCaret(replace_, rule.replace);
    regularExpression_->setChecked(rule.useRegularExpression);
    caseSensitive_->setChecked(rule.caseSensitive);
    // A case that is not in the list gives index -1, which leaves the box with nothing selected.
    caseChange_->setCurrentIndex(caseChange_->findData(static_cast<int>(rule.caseChange)));
    showCounter(start_, rule.counterStart, 0, BatchRenameRule::maxCounterStart);
    showCounter(step_, rule.counterStep, 1, BatchRenameRule::maxCounterStep);
    showCounter(digits_, rule.counterDigits, 1, BatchRenameRule::maxCounterDigits);
    for (auto* w : fields_) w->blockSignals(false);
}

void BatchRenameView::showRows() {
    // The widths are measured from the names, so new rows need a new fit.
    fitColumns();
    summary_->setText(qs(model_->summary()));
    // The colour goes into the label's own palette and not into this widget's, so calling this
    // from changeEvent does not cause another palette change here.
    QPalette palette = summary_->palette();
    palette.setColor(QPalette::WindowText, model_->problemCount() > 0 ? ToolColors::red()
                                                                       : QApplication::palette().color(QPalette::PlaceholderText));
    summary_->setPalette(palette);
    // showRunning asks the same question, so the button is brought up to date when the rows change
    // as well as when a run starts or ends.
    rename_->setEnabled(model_->canRename());
}

void BatchRenameView::changeEvent(QEvent* event) {
    // The summary's colour was taken from the palette of its time: a switch to a dark or light
    // palette takes it again.
    if (event->type() == QEvent::PaletteChange) showRows();
    QWidget::changeEvent(event);
}

void BatchRenameView::placeSwitches() {
    // With widths of 150, 110 and 160 and a spacing of 14, one row needs 150 + 110 + 160 + 28 =
    // 448. A box of 448 still keeps one row and 447 takes two. The minimum width is then the
    // larger of 150 + 14 + 110 = 274 and 160, so 274.
    const int needed = regularExpression_->sizeHint().width() + caseSensitive_->sizeHint().width() +
                       caseGroup_->sizeHint().width() + 2 * switches_->horizontalSpacing();
    // A box without a width yet counts as having unlimited room, which gives one row.
    const int available = switchesBox_->width() > 0 ? switchesBox_->width() : QWIDGETSIZE_MAX;
    const bool twoRows = needed > available;
    // At its narrowest the case stands under the two switches, which keep their row.
    switchesBox_->setMinimumWidth(std::max(regularExpression_->sizeHint().width() + switches_->horizontalSpacing() +
                                               caseSensitive_->sizeHint().width(),
                                           caseGroup_->sizeHint().width()));
    // Most resizes do not change the arrangement and end here. switchesPlaced_ is needed for the
    // first call: switchesOnTwoRows_ starts as false, so a one-row result would otherwise look
    // done while the group is not in the grid.
    if (switchesPlaced_ && twoRows == switchesOnTwoRows_) return;
    switchesPlaced_ = true;
    switchesOnTwoRows_ = twoRows;
    // Takes the group out of its cell only; it remains a child of the box. On the first call there
    // is nothing to take out.
    switches_->removeWidget(caseGroup_);
    if (twoRows) switches_->addWidget(caseGroup_, 1, 0, 1, 2, Qt::AlignLeading);
    else switches_->addWidget(caseGroup_, 0, 2, Qt::AlignLeading);
    // Column 3 holds no widget and takes all the spare width, which keeps the controls together at
    // the leading side.
    for (int c = 0; c < 4; ++c) switches_->setColumnStretch(c, c == 3 ? 1 : 0);
    // Laid out now, in the resize that moved it, rather than a frame later with the box cut.
    switches_->activate();
}

void BatchRenameView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSwitches();
}

// What the fields and buttons need grows with the font; never smaller than the window was drawn for,
// where its screen has that room.
QSize BatchRenameView::minimumSizeHint() const {
    // The drawn size is cut to the screen first and then raised to what the layout needs. A layout
    // hint of 700 by 350 gives 700 by 400; where the screen has room for only 600 by 380, it gives
    // 700 by 380.
    return QWidget::minimumSizeHint().expandedTo(QSize(640, 400).boundedTo(OnScreen::room(window())));
}

bool BatchRenameView::eventFilter(QObject* watched, QEvent* event) {
    // This only watches: the base class's answer is returned, so the table still handles its
    // resize.
    if (watched == table_->viewport() && event->type() == QEvent::Resize) fitColumns();
    return QWidget::eventFilter(watched, event);
}

// The names take what they need, a new name first; the reasons, cut at their end with the whole
// text in their tool tip, take what is left, at least a fifth of the table.
void BatchRenameView::fitColumns() {
    using Preview = BatchRenamePreviewModel;
    auto* header = table_->horizontalHeader();
    const int room = table_->viewport()->width();
    // Before the viewport has a width there is nothing to share out; its next resize event calls
    // this again.
    if (room <= 0) return;
    // The widest of the first thousand names, with the cell's margins: a long list is not read whole.
    const auto need = [&](int column) {
        int widest = 0;
        const int rows = std::min(table_->model()->rowCount(), 1000);
        for (int row = 0; row < rows; ++row)
            widest = std::max(widest, table_->fontMetrics().horizontalAdvance(table_->model()->index(row, column).data().toString()));
        // A widest name of 120 pixels asks for 138, unless the column's header needs more.
        return std::max(widest + 2 * 5 + 8, header->sectionSizeHint(column));
    };
    // In a room of 800 with a header hint of 90, the reasons keep 160 and the names share 640.
    const int reasons = std::max(header->sectionSizeHint(Preview::status), room / 5);
    const int forNames = std::max(0, room - reasons);
    int current = need(Preview::currentName), renamed = need(Preview::newName);
    if (current + renamed > forNames) {
        // Of 640, the new name gets half or what the current name leaves free, whichever is more,
        // but not more than it needs. Needs of 200 and 700 (current, new) give 200 and 440; 500
        // and 400 give 320 each; 500 and 300 give 340 and 300.
        renamed = std::min(renamed, std::max(forNames / 2, forNames - current));
        current = forNames - renamed;
    }
    // The status column gets no width here: as the stretched last section it fills whatever the
    // two names leave, which is more than its reserve when they are short.
    header->resizeSection(Preview::currentName, current);
    header->resizeSection(Preview::newName, renamed);
}

void BatchRenameView::showRunning() {
    // The rule cannot be edited through the fields while the model is running; they come back when
    // runningChanged reports the end.
    for (auto* w : fields_) w->setEnabled(!model_->isRunning());
    rename_->setEnabled(model_->canRename());
}

}  // namespace varomel::app
