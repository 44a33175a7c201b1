#pragma once

#include "core/model/FileItem.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QTimer;
class QToolButton;

namespace varomel::app {

// The folder of a pane as a row of buttons, one per path component (root first), each leading to
// its folder. Components are shown in their visible form; when space is short the leading ones
// give way to "…".
class PathBar : public QWidget {
    Q_OBJECT
public:
    explicit PathBar(QWidget* parent = nullptr);

    void setPath(const Path& folder);
    const Path& path() const { return path_; }
    QStringList titles() const;
    // The button of component `index` (0 is the root), for tests.
    QToolButton* button(int index) const;
    void setEmphasized(bool emphasized);

    std::function<void(const Path&)> onNavigate;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    Path path_;
    std::vector<Path> targets_;
    std::vector<QToolButton*> buttons_;
    std::vector<QWidget*> separators_;
    QToolButton* ellipsis_ = nullptr;
};

// The small turning busy indicator of a slow load; hidden while stopped.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr);
    void start();
    void stop();
    bool isSpinning() const;
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* timer_;
    int angle_ = 0;
};

// The bar above a pane's list: favourites star, path bar, busy spinner, filter field, recent
// locations chevron. It keeps no state of the pane: the pane writes into it and it reports clicks
// through its callbacks.
class PaneHeaderView : public QWidget {
    Q_OBJECT
public:
    explicit PaneHeaderView(QWidget* parent = nullptr);

    PathBar* pathControl() const { return pathBar_; }
    Spinner* spinner() const { return spinner_; }
    QLineEdit* filterField() const { return filterField_; }
    QToolButton* recentsButton() const { return recentsButton_; }

    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    std::function<void(QToolButton*)> onFavorites;
    std::function<void(QToolButton*)> onRecents;
    std::function<void(const Path&)> onNavigate;

    bool isActive() const { return isActive_; }
    void setActive(bool active);
    void setFavorite(bool isFavorite);
    bool showsFavorite() const { return isFavorite_; }
    QStringList pathTitles() const { return pathBar_->titles(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    PathBar* pathBar_;
    Spinner* spinner_;
    QLineEdit* filterField_;
    QToolButton* favoritesButton_;
    QToolButton* recentsButton_;
    bool isActive_ = false;
    bool isFavorite_ = false;
};

}  // namespace varomel::app
