#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace varomel::app {

class BatchRenameModel;

// The batch rename window's content: the rule's fields, the token help, the preview table and the
// buttons. Every edit writes the rule back to the model at once; the model's changes redraw it.
class BatchRenameView : public QWidget {
    Q_OBJECT
public:
    explicit BatchRenameView(BatchRenameModel* model, QWidget* parent = nullptr);

    QPushButton* renameButton() const { return rename_; }
    QPushButton* cancelButton() const { return cancel_; }

Q_SIGNALS:
    void cancelRequested();
    void savePresetRequested();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QSize minimumSizeHint() const override;

private:
    // The parts of the view, top to bottom.
    QLayout* makeRuleFields();
    QWidget* makeSwitches();
    QLayout* makeCounter();
    QLayout* makeHelp();
    void makeTable();
    QLayout* makeButtons();
    void connectFields();
    void fitColumns();
    void placeSwitches();
    void showRule();
    void showRows();
    void showRunning();
    template <typename Edit>
    void edit(Edit change);

    BatchRenameModel* model_;
    QLineEdit* name_;
    QLineEdit* extension_;
    QLineEdit* find_;
    QLineEdit* replace_;
    QCheckBox* regularExpression_;
    QCheckBox* caseSensitive_;
    QComboBox* caseChange_;
    QWidget* switchesBox_;
    QGridLayout* switches_;
    QWidget* caseGroup_;
    bool switchesOnTwoRows_ = false;
    bool switchesPlaced_ = false;
    QSpinBox* start_;
    QSpinBox* step_;
    QSpinBox* digits_;
    QTableView* table_;
    QLabel* summary_;
    QPushButton* savePreset_;
    QPushButton* cancel_;
    QPushButton* rename_;
    QList<QWidget*> fields_;
};

}  // namespace varomel::app
