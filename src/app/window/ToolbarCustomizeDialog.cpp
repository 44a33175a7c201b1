/*
 * Lets the user choose and order toolbar items in a checkable list, whose rows are the dialog's
 * whole state: their order, check marks and stored identifiers. The constructor builds the
 * widgets, connects them and then fills the list; moving, adding a space and restoring defaults
 * edit the rows in place. Each change of the current row refreshes the move buttons. A caller
 * reads the outcome through identifiers(), which goes over the rows from top to bottom.
 */
#include "app/window/ToolbarCustomizeDialog.h"

#include "app/kit/PlainText.h"
#include "app/window/MainToolbar.h"
#include "core/localization/L10n.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varomel::app {

namespace {


// The row's text is a label for display, so the identifier travels beside it under a role of its
// own.
constexpr int identifierRole = Qt::UserRole + 1;

}  // namespace

ToolbarCustomizeDialog::ToolbarCustomizeDialog(const std::vector<std::string>& shown, QWidget* parent) : QDialog(parent) {
    setWindowTitle(qs(L("Customize Toolbar")));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(qs(L("Check the items to show and put them in order.")), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* row = new QHBoxLayout();
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("toolbarItems"));
    list_->setMinimumSize(260, 300);
    row->addWidget(list_, 1);
    auto* side = new QVBoxLayout();
    up_ = new QPushButton(qs(L("Move Up")), this);
    down_ = new QPushButton(qs(L("Move Down")), this);
    auto* space = new QPushButton(qs(L("Add Space")), this);
    auto* defaults = new QPushButton(qs(L("Restore Defaults")), this);
    for (auto* button : {up_, down_, space, defaults}) {
        // Push buttons in a dialog are auto-default, so Return would press whichever of these has
        // the focus. Turning that off leaves Return to OK.
        button->setAutoDefault(false);
        side->addWidget(button);
    }
    side->addStretch(1);
    row->addLayout(side);
    layout->addLayout(row, 1);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(qs(L("OK")), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(qs(L("Cancel")), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    connect(up_, &QPushButton::clicked, this, [this] { moveCurrent(-1); });
    connect(down_, &QPushButton::clicked, this, [this] { moveCurrent(1); });
    connect(space, &QPushButton::clicked, this, &ToolbarCustomizeDialog::addSpace);
    connect(defaults, &QPushButton::clicked, this, &ToolbarCustomizeDialog::restoreDefaults);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::currentRowChanged, this, &ToolbarCustomizeDialog::updateButtons);
    // Comes last because it ends in updateButtons(), which needs the list and both move buttons to
    // exist.
    fill(shown);
}

// Replaces all rows, so earlier checks, order and added spaces are lost. With A and B shown and
// defaults A, B, C, the rows are A and B checked, then C unchecked.
void ToolbarCustomizeDialog::fill(const std::vector<std::string>& shown) {
    list_->clear();
    auto add = [&](const std::string& id, bool checked) {
        auto* item = new QListWidgetItem(qs(MainToolbar::paletteLabel(id)), list_);
        item->setData(identifierRole, qs(id));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    // The shown items first, in their order; then what is not shown, unchecked (spaces are added
    // as many times as wanted, so none waits unchecked).
    for (const auto& id : shown) add(id, true);
    auto rest = MainToolbar::defaultItemIdentifiers();
    rest.erase(std::unique(rest.begin(), rest.end()), rest.end());
    for (const auto& id : rest)
        if (id != MainToolbar::flexibleSpace && std::find(shown.begin(), shown.end(), id) == shown.end()) add(id, false);
    list_->setCurrentRow(0);
    // Called directly as well, since an empty list leaves the current row at -1 and may send no
    // change signal.
    updateButtons();
}

std::vector<std::string> ToolbarCustomizeDialog::identifiers() const {
    std::vector<std::string> ids;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->checkState() == Qt::Checked) ids.push_back(list_->item(i)->data(identifierRole).toString().toStdString());
    return ids;
}

void ToolbarCustomizeDialog::moveCurrent(int step) {
    const int row = list_->currentRow();
    const int target = row + step;
    // Covers an empty selection and a step past either end, so callers need not check first.
    if (row < 0 || target < 0 || target >= list_->count()) return;
    // takeItem() hands the item over without deleting it, and insertItem() gives it back to the
    // list. The target needs no correction after the removal: moving row 2 down takes it out, row
    // 3 slides to 2, and inserting at 3 lands just after it.
    QListWidgetItem* item = list_->takeItem(row);
    list_->insertItem(target, item);
    list_->setCurrentRow(target);
}

void ToolbarCustomizeDialog::addSpace() {
    // The space goes right below the current row, or at the end when there is none.
    const int row = list_->currentRow() < 0 ? list_->count() : list_->currentRow() + 1;
    // Created without the list as parent, which would append it at the end instead of letting
    // insertItem() choose the place.
    auto* item = new QListWidgetItem(qs(MainToolbar::paletteLabel(MainToolbar::space)));
    item->setData(identifierRole, QString::fromLatin1(MainToolbar::space));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    list_->insertItem(row, item);
    list_->setCurrentRow(row);
}

void ToolbarCustomizeDialog::restoreDefaults() { fill(MainToolbar::defaultItemIdentifiers()); }

void ToolbarCustomizeDialog::updateButtons() {
    const int row = list_->currentRow();
    // With five rows, row 0 can just go down and row 4 just up; a current row of -1 disables both.
    up_->setEnabled(row > 0);
    down_->setEnabled(row >= 0 && row + 1 < list_->count());
}

}  // namespace varomel::app
