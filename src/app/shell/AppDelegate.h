#pragma once

#include "app/kit/Dialogs.h"
#include "app/window/MainWindowController.h"
#include "core/model/Path.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QIcon;
class QMainWindow;

namespace varomel {
class ServerTransport;
}

namespace varomel::app {

class ApplicationCommands;
class ApplicationShortcuts;
class CommandRouter;
class LanguageChange;
class QuestionBridge;
class SettingsWindow;

// Builds the start-up state in a fixed order, and tidies up when the application quits.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the application's windows ask of the world, handed down to them.
    struct System {
        MainWindowController::System window;
        // Where feedback reports are posted; read once for each send.
        std::function<std::shared_ptr<ServerTransport>()> feedbackTransport;
        // The windows' own defaults, with the editors' questions about unsaved work at quit.
        static System defaults();
    };

    // `system` comes with the application's settings (`system.window.settings`).
    AppDelegate(std::vector<std::string> arguments, System system, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; runs once, on the UI thread, with the application object in place.
    void applicationDidFinishLaunching();

    // The interface language of this run (the one chosen in the settings, else the environment's),
    // made the language of every text. Runs before the application object exists.
    static std::string chooseInterfaceLanguage(const Settings& settings);

    // The application's icon, for every window.
    static QIcon applicationIcon();

    // The self-test and the showcase run with the user's grants and session left alone.
    static bool isTestMode(const std::vector<std::string>& arguments);

    // The privacy-policy page in the interface's language (en when the language is not one of
    // ours, or there is none).
    static std::string privacyPolicyURL(const std::vector<std::string>& preferredLocalizations);
    static std::string privacyPolicyURL();

    // The application's settings, handed to every window.
    Settings& settings() const { return *system_.window.settings; }
    const std::shared_ptr<Settings>& sharedSettings() const { return system_.window.settings; }

    QMainWindow* mainWindow() const;
    MainWindowController* mainWindowController() const { return mainWindow_.get(); }
    // The application's own commands, at the end of the command chain.
    ApplicationCommands& commands() { return *commands_; }
    // The one router of the application's commands, made with the window's System: the menu bar,
    // the main window and the editors send and validate through it.
    CommandRouter& router() const { return *system_.window.router; }
    // The restart a new interface language asks for, offered by the settings window.
    LanguageChange& languageChange() { return *languageChange_; }
    // The one settings window, made the first time Settings… shows it; nullptr before.
    SettingsWindow* settingsWindow() const { return settingsWindow_.get(); }

    // How the application's windows ask the user; an answerer set here stands in for the user
    // in every window opened afterwards (the self-test's).
    const Dialogs& dialogs() const { return dialogs_; }
    void setDialogAnswerer(DialogAnswerer* answerer);
    // Through which work on other threads asks the user; closed when the application quits.
    QuestionBridge& questions() { return *questions_; }

    // Opens an address in the user's web browser; true when one was started.
    using UrlOpener = std::function<bool(const QUrl&)>;
    void setUrlOpener(UrlOpener opener) { openUrl_ = std::move(opener); }

public Q_SLOTS:
    void showMainWindow();
    void showPrivacyPolicy();

private:
    void applicationWillTerminate();

    std::vector<std::string> arguments_;
    System system_;
    // The folders named on the command line (paths, or file URIs from the desktop entry), in
    // order, for the main window to open.
    std::vector<Path> startFolders_;
    Dialogs dialogs_;
    UrlOpener openUrl_;
    std::unique_ptr<QuestionBridge> questions_;
    std::unique_ptr<LanguageChange> languageChange_;
    // Made with the dialogs of the moment it first shows, as the self-test's answerer may come later.
    std::unique_ptr<SettingsWindow> settingsWindow_;
    std::unique_ptr<ApplicationCommands> commands_;
    std::unique_ptr<ApplicationShortcuts> shortcuts_;
    std::unique_ptr<MainWindowController> mainWindow_;
};

}  // namespace varomel::app
