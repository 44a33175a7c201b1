#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace varomel::app {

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

// The window's content: a search bar over the filtered catalogue.
class ShortcutsView : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsView(ShortcutsModel* model, QWidget* parent = nullptr);

    // Rebuilds the list from the catalogue (the language may have changed).
    void refresh();
    // What the list shows now: the number of rows, or -1 when it shows the no-match text.
    int shownRowCount() const { return shownRows_; }
    bool clearButtonVisible() const;

private:
    ShortcutsModel* model_;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* empty_ = nullptr;
    int shownRows_ = 0;
};

// The one Keyboard Shortcuts window of the application. Closing it only hides it.
namespace HelpWindow {
void show();
ShortcutsModel& model();
QWidget* window();  // nullptr before the first show()
}  // namespace HelpWindow

}  // namespace varomel::app
