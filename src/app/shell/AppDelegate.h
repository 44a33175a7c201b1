#pragma once

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class QMainWindow;
class QMenuBar;

namespace varomel::app {

class ApplicationCommands;

// Builds the start-up state in a fixed order, and tidies up when the application quits.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(std::vector<std::string> arguments, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence; runs once, on the UI thread, with the application object in place.
    void applicationDidFinishLaunching();

    // The interface language of this run (the one chosen in the settings, else the environment's),
    // made the language of every text. Runs before the application object exists.
    static std::string chooseInterfaceLanguage();

    // The self-test and the showcase run with the user's grants and session left alone.
    static bool isTestMode(const std::vector<std::string>& arguments);

    // The privacy-policy page in the interface's language (en when the language is not one of
    // ours, or there is none).
    static std::string privacyPolicyURL(const std::vector<std::string>& preferredLocalizations);
    static std::string privacyPolicyURL();

    QMainWindow* mainWindow() const { return mainWindow_.get(); }
    // The application's own commands, at the end of the command chain.
    ApplicationCommands& commands() { return *commands_; }

public Q_SLOTS:
    void showMainWindow();
    void showPrivacyPolicy();

private:
    void applicationWillTerminate();

    std::vector<std::string> arguments_;
    std::unique_ptr<ApplicationCommands> commands_;
    QMenuBar* menuBar_ = nullptr;  // owned by the main window once set
    std::unique_ptr<QMainWindow> mainWindow_;
};

}  // namespace varomel::app
