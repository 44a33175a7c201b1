#pragma once

#include "app/commands/CommandRouter.h"
#include "app/tools/SearchModel.h"

#include <QWidget>

class QAbstractTableModel;
class QSortFilterProxyModel;
class QCheckBox;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace varomel::app {

class CommandActions;

// The Find Files window's content: the tag banner, the folder and name fields with their
// toggles, the table of results and the status line.
class SearchView : public QWidget {
    Q_OBJECT
public:
    // Its table's menu shows `actions`' items.
    SearchView(SearchModel* model, CommandActions& actions, QWidget* parent = nullptr);

    QLineEdit* rootField() const { return root_; }
    QLineEdit* patternField() const { return pattern_; }
    QTableView* table() const { return table_; }
    QLabel* banner() const { return banner_; }
    QCheckBox* contentsToggle() const { return contents_; }
    // The rows a command acts on: the selected ones, as the model counts them (in the order
    // found), whatever column the table is sorted by.
    std::vector<int> selectedRows() const;

    // Never smaller than the window was drawn for, where its screen has that room; nor than its
    // fields and switches need.
    QSize minimumSizeHint() const override;

private:
    // The parts of the view, top to bottom under the banner.
    QLayout* makeFields();
    QTableView* makeTable();
    QLayout* makeStatusRow();
    void connectKeys();
    void connectTable();
    void refreshState();
    void refreshFields();

    SearchModel* model_;
    CommandActions& actions_;
    QLabel* banner_;
    QLineEdit* root_;
    QLineEdit* pattern_;
    QPushButton* search_;
    QCheckBox* hidden_;
    QCheckBox* contents_;
    QTableView* table_;
    QAbstractTableModel* rows_;
    QSortFilterProxyModel* sorted_;
    QProgressBar* busy_;
    QLabel* status_;
};

// The one Find Files window of the application. It carries out the commands of its table's menu,
// sent with the rows they act on (the model's row numbers), for whatever has the focus in it.
class SearchWindowController : public QWidget, public CommandHandler {
    Q_OBJECT
public:
    // Opens the window on `root`, or brings it forward; a running search keeps its folder field.
    static SearchWindowController* show(const Path& root, SearchOwner owner);
    // Opens the window on the owner's active pane folder and looks for the tag there.
    static SearchWindowController* showTag(const std::string& tag, SearchOwner owner);
    // The open window, or none.
    static SearchWindowController* shared();

    ~SearchWindowController() override;

    SearchModel& model() { return *model_; }
    SearchView& view() { return *view_; }
    CommandActions& commandActions() { return *actions_; }

    bool handlesCommand(const QString& id) const override;
    void performCommand(const QString& id, const CommandSender& sender) override;
    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SearchWindowController(const Path& root, SearchOwner owner);

    // The rows a command was sent with.
    static std::vector<int> rowsOf(const CommandSender& sender);

    std::shared_ptr<CommandRouter> router_;
    CommandActions* actions_;
    SearchModel* model_;
    SearchView* view_;
};

}  // namespace varomel::app
