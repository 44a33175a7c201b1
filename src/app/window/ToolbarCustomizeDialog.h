#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace varomel::app {

// Which items the toolbar shows and in which order: a list of every item it can show, checked
// when shown, moved up and down, with fixed spaces added where the user wants a gap.
class ToolbarCustomizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit ToolbarCustomizeDialog(const std::vector<std::string>& shown, QWidget* parent = nullptr);

    // The checked items, in their order.
    std::vector<std::string> identifiers() const;
    QListWidget* list() const { return list_; }

    void moveCurrent(int step);
    void addSpace();
    void restoreDefaults();

private:
    void fill(const std::vector<std::string>& shown);
    void updateButtons();

    QListWidget* list_;
    QPushButton* up_;
    QPushButton* down_;
};

}  // namespace varomel::app
