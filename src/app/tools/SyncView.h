#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;

namespace varomel::app {

class SyncModel;

// The Sync Folders window's content: the two folders, the options, the table of what a sync would
// change, and the bar with the summary, the status and the buttons. Edits go to the model at once;
// the model's changes redraw what shows them.
class SyncView : public QWidget {
    Q_OBJECT
public:
    explicit SyncView(SyncModel* model, QWidget* parent = nullptr);

    // The button Return presses now: Compare before a comparison, Sync after it, none while busy.
    QPushButton* defaultButton() const;

Q_SIGNALS:
    void savePresetRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    QSize minimumSizeHint() const override;

private:
    // The parts of the view, top to bottom: made, placed, and returned where the view's column
    // takes them as a layout.
    QLayout* makeFolders();
    void makeOptions();
    void makeDirection();
    void makeComparison();
    void makeSwitches();
    QLayout* makeExclusions();
    void makeTable();
    QLayout* makeTexts();
    void makeActions();
    void connectControls();
    void placeSwitches();
    void placeOptions();
    // The direction's buttons beside its label, or under it where the window is narrow.
    void placeDirection(bool underLabel);
    int directionWidth(bool underLabel) const;
    void placeActions();
    // The width the comparison takes with the time offset beside it or under it.
    int comparisonWidth(bool offsetBelow) const;
    // The width the shown buttons of `group` take side by side.
    int buttonsWidth(QWidget* group) const;
    void showOptions();
    void showState();
    void showSideWords();
    template <typename Edit>
    void edit(Edit change);

    SyncModel* model_;
    QLabel* folderLabels_[2];
    QLabel* folderPaths_[2];
    QWidget* optionsRow_;
    QGridLayout* options_;
    QWidget* directionGroup_;
    QGridLayout* directionGrid_;
    QLabel* directionLabel_;
    QWidget* directionSegments_;
    bool directionUnderLabel_ = false;
    bool directionPlaced_ = false;
    QWidget* comparisonGroup_;
    QGridLayout* comparisonRow_;
    QLabel* comparisonLabel_;
    bool offsetBelow_ = false;
    bool optionsOnTwoRows_ = false;
    bool optionsPlaced_ = false;
    QButtonGroup* direction_;
    QAbstractButton* directionButtons_[3];
    QComboBox* comparison_;
    QSpinBox* timeOffset_;
    QCheckBox* subfolders_;
    QCheckBox* hidden_;
    QCheckBox* skipEmpty_;
    QCheckBox* trashOrphans_;
    QWidget* switchesBox_;
    QGridLayout* switches_;
    int switchColumns_ = 0;
    QLineEdit* exclude_;
    QLabel* excludeLabel_;
    QTableView* table_;
    QProgressBar* busy_;
    QLabel* summary_;
    QLabel* status_;
    QWidget* actionsBox_;
    QGridLayout* actions_;
    QWidget* listButtons_;
    QWidget* runButtons_;
    bool actionsOnTwoRows_ = false;
    bool actionsPlaced_ = false;
    QPushButton* savePreset_;
    QPushButton* checkAll_;
    QPushButton* uncheckAll_;
    QPushButton* stop_;
    QPushButton* compare_;
    QPushButton* sync_;
    QList<QWidget*> optionControls_;
};

}  // namespace varomel::app
