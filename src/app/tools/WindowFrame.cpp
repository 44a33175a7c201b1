#include "app/tools/WindowFrame.h"

#include "core/settings/Preferences.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace varomel::app::WindowFrame {

namespace {

class Keeper : public QObject {
public:
    Keeper(QWidget* window, std::string name) : QObject(window), name_(std::move(name)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) {
            const QByteArray geometry = static_cast<QWidget*>(watched)->saveGeometry();
            Preferences::store().setValue(name_, Data(geometry.begin(), geometry.end()));
        }
        return false;
    }

private:
    std::string name_;
};

}  // namespace

void keep(QWidget* window, const std::string& name) {
    if (QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    if (auto saved = Preferences::store().data(name); saved && !saved->empty())
        window->restoreGeometry(QByteArray(reinterpret_cast<const char*>(saved->data()), static_cast<qsizetype>(saved->size())));
    window->installEventFilter(new Keeper(window, name));
}

}  // namespace varomel::app::WindowFrame
