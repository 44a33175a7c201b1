#include "app/kit/OnScreen.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace varomel::app::OnScreen {

namespace {

QMargins marginsOf(const QWidget* window) {
    // The platform's own answer, renewed whenever the window manager frames the window; the widget's
    // stays as it was until the window moves or changes size, which a window framed where it stands
    // never does.
    if (const QWindow* handle = window->windowHandle(); handle && window->isVisible()) return handle->frameMargins();
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QScreen* screenMostlyUnder(const QRect& frame) {
    QScreen* best = nullptr;
    long long bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry().intersected(frame);
        const long long area = common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}

QScreen* screenOf(const QWidget* window) {
    return window->screen() ? window->screen() : QGuiApplication::primaryScreen();
}

const char* const whenShownName = "varomel-on-screen-when-shown";
const char* const whenGrownName = "varomel-on-screen-when-grown";

class WhenShown : public QObject {
public:
    explicit WhenShown(QWidget* window) : QObject(window) {
        setObjectName(QLatin1String(whenShownName));
        window->installEventFilter(this);
        settled_.setSingleShot(true);
        settled_.setInterval(settleTime);
        connect(&settled_, &QTimer::timeout, window, [window] { keep(window); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show) {
            shown_ = true;
            // A window manager decorates a window only after it is shown: until then its frame is
            // unknown, and a window as large as the screen seems to fit. It is kept again once
            // the frame is known: when the window moves or changes size, or, where the manager
            // frames it in place (the window not moving), when the frame turns up a moment later.
            // The manager answers the moves asked before the window was shown, and its own
            // placement, in any order: the window is kept only once they have stopped coming, where
            // the last of them left it, not on a place one of them passed through.
            QPointer<QWidget> shown = window;
            for (int wait : {50, 200, 600, 1500})
                QTimer::singleShot(wait, this, [this, shown] {
                    if (shown && !marginsOf(shown).isNull() && !settled_.isActive()) keep(shown);
                });
            QTimer::singleShot(watchTime, this, [this] { deleteLater(); });
            // At once as well, by the frame it has (none where nothing frames windows), unless the
            // manager's answers have begun to come.
            QTimer::singleShot(0, this, [this, shown] {
                if (shown && !settled_.isActive()) keep(shown);
            });
        } else if (shown_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
                   !marginsOf(window).isNull()) {
            settled_.start();
        }
        return false;
    }

private:
    static constexpr int settleTime = 150;  // ms without a move or resize
    static constexpr int watchTime = 2500;  // ms after being shown

    QTimer settled_;
    bool shown_ = false;
};

class WhenGrown : public QObject {
public:
    explicit WhenGrown(QWidget* window) : QObject(window) {
        setObjectName(QLatin1String(whenGrownName));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Resize) return false;
        auto* window = static_cast<QWidget*>(watched);
        const auto* resize = static_cast<QResizeEvent*>(event);
        const bool grew = resize->size().width() > resize->oldSize().width() ||
                          resize->size().height() > resize->oldSize().height();
        if (window->isVisible() && grew && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this, window] {
                pending_ = false;
                keep(window);
            });
        }
        return false;
    }

private:
    bool pending_ = false;
};

QMargins othersDecorations(const QWidget* window) {
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || !other->isWindow() || other->windowType() == Qt::Popup ||
            other->windowType() == Qt::ToolTip)
            continue;
        if (const QMargins margins = marginsOf(other); !margins.isNull()) return margins;
    }
    return {};
}

}  // namespace

QRect within(QRect frame, const QRect& available) {
    frame.setWidth(std::min(frame.width(), available.width()));
    frame.setHeight(std::min(frame.height(), available.height()));
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.left() + available.width() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.top() + available.height() - frame.height()));
    return frame;
}

QMargins decorations(const QWidget* window) {
    if (window->isVisible()) return marginsOf(window);
    return othersDecorations(window);
}

QMargins frameAround(const QWidget* window) {
    QMargins margins = decorations(window);
    // Shown but not framed yet (its own show event sizes it), a window is about to get a frame
    // like the others'; while the frame is being made, its geometry may lag behind the window's.
    const bool settled = margins.left() >= 0 && margins.top() >= 0 && margins.right() >= 0 && margins.bottom() >= 0;
    if (margins.isNull() || !settled) margins = othersDecorations(window);
    return margins;
}

QSize room(const QWidget* window) {
    const QScreen* screen = screenOf(window);
    if (!screen) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return screen->availableGeometry().size().shrunkBy(frameAround(window));
}

int highestTop(const QWidget* window) {
    const QScreen* screen = screenOf(window);
    return (screen ? screen->availableGeometry().top() : 0) + frameAround(window).top();
}

void keep(QWidget* window) {
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QMargins margins = decorations(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QScreen* screen = screenMostlyUnder(frame);
    if (!screen) return;
    const QRect kept = within(frame, screen->availableGeometry());
    if (kept == frame) return;
    window->resize(kept.marginsRemoved(margins).size());
    window->move(kept.topLeft());  // a window's position is that of its frame
}

void centre(QWidget* window) {
    if (const QScreen* screen = screenOf(window)) {
        const QMargins margins = decorations(window);
        QRect frame = within(window->geometry().marginsAdded(margins), screen->availableGeometry());
        frame.moveCenter(screen->availableGeometry().center());
        window->resize(frame.marginsRemoved(margins).size());
        // A window whose least size is larger than the screen's room stays as large as it must;
        // it starts at the screen's top left corner, where its title bar can be reached.
        window->move(within(QRect(frame.topLeft(), window->size().grownBy(margins)), screen->availableGeometry()).topLeft());
    }
    keepWhenShown(window);
    keepWhenGrown(window);
}

void keepWhenShown(QWidget* window) {
    if (window->isVisible()) {
        keep(window);
        return;
    }
    if (!window->findChild<QObject*>(QLatin1String(whenShownName), Qt::FindDirectChildrenOnly)) new WhenShown(window);
}

void keepWhenGrown(QWidget* window) {
    if (!window->findChild<QObject*>(QLatin1String(whenGrownName), Qt::FindDirectChildrenOnly)) new WhenGrown(window);
}

}  // namespace varomel::app::OnScreen
