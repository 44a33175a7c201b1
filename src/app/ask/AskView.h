#pragma once

#include "core/model/Path.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLayout;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QHBoxLayout;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace varomel::app {

class AskModel;
class ElidingLabel;
class AskItemsModel;

// The request field: 4 to 10 lines high, growing with its text. Return submits; Alt+Return and
// Shift+Return insert a line feed (Qt would make Shift+Return a line separator, U+2028, which the
// request would carry to the server as an invisible character).
class AskRequestField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit AskRequestField(QWidget* parent = nullptr);
    std::function<void()> onSubmit = [] {};
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The most height the field may grow to: a long request scrolls inside it rather than pushing
    // the lines under it out of the panel.
    void setRoom(int height);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int heightFor(int lines) const;
    int mostLines() const;
    void fit();
    std::optional<int> room_;  // none: 10 lines
};

// The Ask panel's widgets, drawn from one AskModel: the header with its close button, the turn-on
// page while Ask is off, else the request field, the folder and the Ask/Run button over the
// answer area. Every text is plain text; the view keeps no state of its own but the focus.
class AskView : public QWidget {
    Q_OBJECT
public:
    explicit AskView(AskModel* model, QWidget* parent = nullptr);

    AskModel* model() const { return model_; }
    AskRequestField* requestField() const { return request_; }
    QPushButton* actionButton() const { return action_; }
    QPushButton* turnOnButton() const { return turnOn_; }
    // The line of the turn-on page that shows what was typed there, kept for the request field.
    QLabel* keptRequestLabel() const { return kept_; }
    QToolButton* closeButton() const { return close_; }
    QLineEdit* patternsField() const { return patterns_; }
    ElidingLabel* folderLabel() const { return folder_; }
    QListView* itemsView() const { return items_; }
    QLabel* questionLabel() const { return question_; }
    QLabel* messageLabel() const { return message_; }
    // The texts the answer area shows now, top to bottom, for tests and the self-test.
    QStringList shownTexts() const;

    // The folder label's tooltip for a folder: its path shown literally, never as markup.
    static QString folderToolTip(const Path& folder);

Q_SIGNALS:
    // A plan came that is taller than the answer area by this much: the panel may grow.
    void answerNeedsRoom(int pixels);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildTurnOnPage();
    QWidget* buildForm();
    // The parts of the form, top to bottom, and of its answer.
    QWidget* buildRequestField(QWidget* form);
    QLayout* buildStatusRow(QWidget* form);
    QWidget* buildAnswer(QWidget* form);
    QWidget* buildQuestionBlock(QWidget* area);
    QWidget* buildPatternsBlock(QWidget* area);
    QWidget* buildItemList(QWidget* area);
    void retranslate();
    void redraw();
    // True when the plan shown changed.
    bool redrawPlan();
    void fitRequestToForm();
    void askForRoom();
    void turnOnAsk();
    void focusRequest();
    bool keepTypedText(QKeyEvent* event);
    void scrollToMessage();

    AskModel* model_;
    QLabel* title_ = nullptr;
    QToolButton* close_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    // Turn-on page
    QLabel* intro_ = nullptr;
    QLabel* disclosure_ = nullptr;
    QWidget* turnOnPage_ = nullptr;
    QLabel* kept_ = nullptr;
    QPushButton* turnOn_ = nullptr;
    // Form
    QWidget* form_ = nullptr;
    QHBoxLayout* status_ = nullptr;
    AskRequestField* request_ = nullptr;
    ElidingLabel* folder_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* action_ = nullptr;
    QScrollArea* answerScroll_ = nullptr;
    QLabel* hint_ = nullptr;
    // Answer area
    QLabel* asking_ = nullptr;
    QWidget* questionBlock_ = nullptr;
    QLabel* question_ = nullptr;
    QLabel* answerAbove_ = nullptr;
    QWidget* planBlock_ = nullptr;
    QVBoxLayout* planLines_ = nullptr;
    QWidget* patternsBlock_ = nullptr;
    QLabel* filesMatching_ = nullptr;
    QLineEdit* patterns_ = nullptr;
    QListView* items_ = nullptr;
    AskItemsModel* itemsModel_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* undo_ = nullptr;
    QLabel* examples_ = nullptr;
    std::vector<std::string> shownPlanLines_;
    std::optional<std::string> shownMessage_;
    bool syncing_ = false;
};

}  // namespace varomel::app
