#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace varomel::app {

// One key of the list drawn as a key cap: its text on a rounded box that is always as wide as
// the text needs.
class KeyCap : public QWidget {
    Q_OBJECT
public:
    KeyCap(const QString& text, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kPaddingX = 5;
    static constexpr int kPaddingY = 1;
    static constexpr int kBorder = 1;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

// The search text of the Keyboard Shortcuts window, shared with the self-test.
class ShortcutsModel : public QObject {
    Q_OBJECT
public:
    QString query() const { return query_; }
    void setQuery(const QString& query);

Q_SIGNALS:
    void queryChanged(const QString& query);

private:
    QString query_;
};

// The window's content: a search bar over the filtered list of shortcuts (ShortcutGuide).
class ShortcutsView : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsView(ShortcutsModel* model, QWidget* parent = nullptr);

    ShortcutsModel* model() const { return model_; }
    // Rebuilds the list from the shortcuts (the language may have changed).
    void refresh();
    // What the list shows now: the number of rows, or -1 when it shows the no-match text.
    int shownRowCount() const { return shownRows_; }
    bool clearButtonVisible() const;

protected:
    // Escape clears the search first, then closes the window.
    void keyPressEvent(QKeyEvent* event) override;

private:
    ShortcutsModel* model_;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* empty_ = nullptr;
    int shownRows_ = 0;
};

// The Keyboard Shortcuts window: made on its first show, and closing it only hides it, so that it
// comes back with its search. The application's commands keep their one for the run (a test makes
// its own).
class HelpWindow {
public:
    HelpWindow();
    ~HelpWindow();
    HelpWindow(const HelpWindow&) = delete;
    HelpWindow& operator=(const HelpWindow&) = delete;

    void show();
    ShortcutsModel& model() { return model_; }
    ShortcutsView* window() const { return window_.get(); }  // nullptr before the first show()

private:
    ShortcutsModel model_;
    std::unique_ptr<ShortcutsView> window_;
};

}  // namespace varomel::app
