#pragma once

#include "app/kit/Dialogs.h"
#include "core/settings/Settings.h"

#include <memory>

class QScrollArea;
class QWidget;

namespace varomel::app {

class LanguageChange;
class SettingsView;

// The settings window: the form in a scroll area, hidden when closed, so that it comes back as it
// was left. The application makes its one on first use and keeps it for the run (a test makes its
// own). It shows `settings`, asks its questions through `dialogs` and offers the restart a new
// language needs through `languageChange` (none: the language is only stored).
class SettingsWindow {
public:
    SettingsWindow(std::shared_ptr<Settings> settings, const Dialogs& dialogs = Dialogs(),
                   LanguageChange* languageChange = nullptr);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    void show();
    QWidget* window() const;
    SettingsView* view() const;

private:
    std::unique_ptr<QScrollArea> window_;
};

}  // namespace varomel::app
