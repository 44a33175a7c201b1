/*
 * Puts a window back at its saved frame and saves the frame again later. keep() centres the window
 * before it tries restore(), so a window with no usable saved frame is still well placed. It then
 * installs a Keeper, an event filter that writes the geometry to the settings store at each hide
 * or close.
 */
#include "app/tools/WindowFrame.h"

#include "app/kit/OnScreen.h"
#include "core/settings/Preferences.h"

#include <QByteArray>
#include <QEvent>
#include <QWidget>

namespace varomel::app::WindowFrame {

namespace {

// A child of the window it watches, so Qt deletes it along with the window; it shares ownership of
// the settings until then.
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
        // The event is only observed: returning true would stop the window from handling its own
        // hide or close.
        return false;
    }

private:
    std::string name_;
    std::shared_ptr<Settings> settings_;
};

}  // namespace

bool restore(QWidget* window, const std::optional<Data>& saved) {
    if (!saved || saved->empty()) return false;
    if (!window->restoreGeometry(QByteArray(reinterpret_cast<const char*>(saved->data()), static_cast<qsizetype>(saved->size()))))
        return false;
    OnScreen::keep(window);
    OnScreen::keepWhenShown(window);
    return true;
}

void keep(QWidget* window, const std::string& name, std::shared_ptr<Settings> settings) {
    OnScreen::centre(window);
    restore(window, settings->store().data(name));
    window->installEventFilter(new Keeper(window, name, std::move(settings)));
}

}  // namespace varomel::app::WindowFrame
