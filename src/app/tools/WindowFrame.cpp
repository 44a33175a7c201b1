#include "app/tools/WindowFrame.h"

#include "core/settings/Preferences.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace varomel::app::WindowFrame {

namespace {

class Keeper : public QObject {
public:
    Keeper(QWidget* window, std::string name, std::shared_ptr<Settings> settings)
        : QObject(window), name_(std::move(name)), settings_(std::move(settings)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) {
            const QByteArray geometry = static_cast<QWidget*>(watched)->saveGeometry();
            settings_->store().setValue(name_, Data(geometry.begin(), geometry.end()));
        }
        return false;
    }

private:
    std::string name_;
    std::shared_ptr<Settings> settings_;
};

QMargins marginsOf(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The window manager's decorations around the window: its own once it has been shown, else those
// of another window of the application, which the same window manager decorates alike.
QMargins decorations(const QWidget* window) {
    if (window->isVisible()) return marginsOf(window);
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || other->windowType() != Qt::Window) continue;
        if (const QMargins margins = marginsOf(other); !margins.isNull()) return margins;
    }
    return {};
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

// Moves the window (and makes it smaller, if it must) so that its whole frame lies on the screen
// it is mostly on.
void keepOnScreen(QWidget* window) {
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

// The decorations are known only once the window is shown: it is looked at once more then.
class OnScreenWhenShown : public QObject {
public:
    explicit OnScreenWhenShown(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            QTimer::singleShot(0, window, [window] { keepOnScreen(window); });
            deleteLater();
        }
        return false;
    }
};

// A window that grows by itself once shown (its options take a second row, a hint a second
// line) grows downwards, past the bottom of the screen when it stood near it: it is moved back
// whole onto the screen. A window the user moved partly off the screen is left where it is.
class OnScreenWhenGrown : public QObject {
public:
    explicit OnScreenWhenGrown(QWidget* window) : QObject(window) { window->installEventFilter(this); }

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
                keepOnScreen(window);
            });
        }
        return false;
    }

private:
    bool pending_ = false;
};

}  // namespace

QRect within(QRect frame, const QRect& available) {
    frame.setWidth(std::min(frame.width(), available.width()));
    frame.setHeight(std::min(frame.height(), available.height()));
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.left() + available.width() - frame.width()));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.top() + available.height() - frame.height()));
    return frame;
}

bool restore(QWidget* window, const std::optional<Data>& saved) {
    if (!saved || saved->empty()) return false;
    if (!window->restoreGeometry(QByteArray(reinterpret_cast<const char*>(saved->data()), static_cast<qsizetype>(saved->size()))))
        return false;
    keepOnScreen(window);
    if (!window->isVisible()) new OnScreenWhenShown(window);
    return true;
}

void keep(QWidget* window, const std::string& name, std::shared_ptr<Settings> settings) {
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    restore(window, settings->store().data(name));
    window->installEventFilter(new Keeper(window, name, std::move(settings)));
    new OnScreenWhenGrown(window);
}

}  // namespace varomel::app::WindowFrame
