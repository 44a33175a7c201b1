#pragma once

#include "app/tools/SearchModel.h"

#include <QWidget>

class QAbstractTableModel;
class QSortFilterProxyModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace varomel::app {

// The Find Files window's content: the tag banner, the folder and name fields with their
// toggles, the table of results and the status line.
class SearchView : public QWidget {
    Q_OBJECT
public:
    explicit SearchView(SearchModel* model, QWidget* parent = nullptr);

    QLineEdit* rootField() const { return root_; }
    QLineEdit* patternField() const { return pattern_; }
    QPushButton* searchButton() const { return search_; }
    QTableView* table() const { return table_; }
    QLabel* banner() const { return banner_; }
    QCheckBox* contentsToggle() const { return contents_; }
    // The rows a command acts on: the selected ones, as the model counts them (in the order
    // found), whatever column the table is sorted by.
    std::vector<int> selectedRows() const;

private:
    void refreshState();
    void refreshFields();

    SearchModel* model_;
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

// The one Find Files window of the application.
class SearchWindowController : public QWidget {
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SearchWindowController(const Path& root, SearchOwner owner);

    SearchModel* model_;
    SearchView* view_;
};

}  // namespace varomel::app
