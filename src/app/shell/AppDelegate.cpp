/*
 * Brings the application up and takes it down. The constructor prepares the language change and
 * the settings sync at quit; applicationDidFinishLaunching then registers the settings' defaults,
 * puts the application's commands on the router, builds the main window with its menu and
 * shortcuts, fills the panes and shows the window. The settings, router and dialogs kept here are
 * passed on to what is built, so each launch step relies on the earlier ones. Once the main window
 * has closed, LanguageChange gets the task of saving the session and the application quits.
 */
#include "app/shell/AppDelegate.h"
#include "app/commands/Commands.h"

#include "app/access/FolderAccess.h"
#include "app/commands/ApplicationShortcuts.h"
#include "app/commands/CommandRouter.h"
#include "app/errors/ErrorPresenter.h"
#include "app/kit/QuestionBridge.h"
#include "app/platform/WebBrowser.h"
#include "app/settings/LanguageChange.h"
#include "app/settings/SettingsWindow.h"
#include "app/shell/ApplicationCommands.h"
#include "app/shell/LaunchArguments.h"
#include "app/shell/MainMenu.h"
#include "app/tools/EditorWindowController.h"
#include "app/tools/FeedbackWindowController.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QUrl>

#include <algorithm>

// The icons are compiled into the static library; a program linking it asks for them by name.
static void loadIconResources() { Q_INIT_RESOURCE(icons); }

namespace varomel::app {

namespace {

// Ends in a slash because the language segment is appended to it directly.
constexpr const char* websiteRoot = "https://varomel.app/";

bool contains(const std::vector<std::string>& arguments, const char* option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

}  // namespace

AppDelegate::System AppDelegate::System::defaults() {
    System system;
    system.window = MainWindowController::System::defaults();
    system.window.confirmCloseEditors = [](std::function<void(bool)> done) {
        EditorWindowController::confirmCloseAll(std::move(done));
    };
    system.feedbackTransport = FeedbackWindowController::System::defaults().transport;
    return system;
}

// router() reads system_, so system_ has to stay declared before languageChange_ in the class:
// members are initialised in declaration order. The System passed in must already hold a router
// and settings, since both are dereferenced without a check.
AppDelegate::AppDelegate(std::vector<std::string> arguments, System system, QObject* parent)
    : QObject(parent),
      arguments_(std::move(arguments)),
      system_(std::move(system)),
      openUrl_(WebBrowser::open),
      questions_(std::make_unique<QuestionBridge>()),
      languageChange_(std::make_unique<LanguageChange>(router(), &EditorWindowController::confirmCloseAll)) {
    // Connected here and not at launch, so the settings are synced at quit even when the launch
    // sequence never ran.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

// The router was given a plain pointer to commands_, which is destroyed right after this body;
// clearing it first keeps the router from calling a dead handler.
AppDelegate::~AppDelegate() { router().setApplicationHandler(nullptr); }

std::string AppDelegate::chooseInterfaceLanguage(const Settings& settings) {
    auto language = settings.appLanguage().value_or(L10n::defaultBundle()->language());
    L10n::setBundle(L10n::Bundle::forLanguage(language));
    L10n::setPseudo(settings.store().boolValue(Preferences::pseudoLanguageKey));
    return language;
}

QIcon AppDelegate::applicationIcon() {
    // The installed theme's icon when there is one (a theme may draw its own), else ours.
    loadIconResources();
    QIcon ours;
    // Each size has its own file, so QIcon can pick the closest one for a title bar or a task
    // switcher instead of scaling a single picture.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        ours.addFile(QStringLiteral(":/icons/varomel-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("varomel"), ours);
}

// Only a whole argument counts: "--self-test" matches, "--self-test=x" does not.
bool AppDelegate::isTestMode(const std::vector<std::string>& arguments) {
    return contains(arguments, "--self-test") || contains(arguments, "--showcase");
}

void AppDelegate::applicationDidFinishLaunching() {
    // Comes first, as the steps below already read settings.
    settings().registerDefaults();
    QApplication::setWindowIcon(applicationIcon());
    startFolders_ = LaunchArguments::paths(arguments_);
    // The feedback window asks through the dialogs of the moment (the self-test's once it answers).
    commands_ = std::make_unique<ApplicationCommands>(
        [this](FeedbackReport::Kind kind) {
            // dialogs_ is read when the command runs, not when it is registered, so an answerer
            // set after launch is used here too.
            FeedbackWindowController::show(kind, {system_.feedbackTransport, dialogs_, system_.window.settings});
        },
        [this] { languageChange_->quitDeclined(); });
    commands_->add(Commands::showMainWindow, [this](const CommandSender&) { showMainWindow(); });
    commands_->add(Commands::showPrivacyPolicy, [this](const CommandSender&) { showPrivacyPolicy(); });
    commands_->add(Commands::showSettings, [this](const CommandSender&) {
        if (!settingsWindow_)
            settingsWindow_ = std::make_unique<SettingsWindow>(sharedSettings(), dialogs_, languageChange_.get());
        settingsWindow_->show();
    });
    router().setApplicationHandler(commands_.get());
    const bool testMode = isTestMode(arguments_);
    // Grants come back before any pane opens a folder, in restoreSession or openFolders below.
    if (!testMode) FolderAccess::restoreGrants(settings());

    mainWindow_ = std::make_unique<MainWindowController>(dialogs_, questions_.get(), MainWindowController::Launchers{},
                                                         system_.window);
    mainWindow_->setMenuBar(MainMenu::build(mainWindow_->commandActions(), sharedSettings()));
    // Takes the actions that exist at this moment, so the main window and its actions have to be
    // complete by now.
    shortcuts_ = std::make_unique<ApplicationShortcuts>(mainWindow_->commandActions());
    // The self-test and the showcase leave the user's session as it was.
    mainWindow_->savesSessionOnClose = !testMode;
    if (testMode) {
        mainWindow_->leftPane()->tabs().start(FolderAccess::homeDirectory());
        mainWindow_->rightPane()->tabs().start(FolderAccess::homeDirectory());
    } else {
        mainWindow_->restoreSession();
    }
    // Runs after the panes have their tabs, from the session or the home directory, so folders
    // named on the command line are opened on top of those.
    mainWindow_->openFolders(startFolders_);
    // Closing the main window ends the application, whatever other windows are open; a restart
    // for a new language starts its new instance only then, once every question was answered.
    connect(mainWindow_.get(), &MainWindowController::windowClosed, this, [this] {
        languageChange_->applicationEnding([this] {
            mainWindow_->saveSession();
            settings().store().sync();
        });
        QCoreApplication::quit();
    });
    connect(mainWindow_.get(), &MainWindowController::closeDeclined, languageChange_.get(), &LanguageChange::quitDeclined);

    showMainWindow();
}

// Works before and after launch: before, the main window receives dialogs_ when it is built;
// after, it is handed the new one here.
void AppDelegate::setDialogAnswerer(DialogAnswerer* answerer) {
    dialogs_ = Dialogs(answerer);
    if (mainWindow_) mainWindow_->setDialogs(dialogs_);
}

QMainWindow* AppDelegate::mainWindow() const { return mainWindow_ ? mainWindow_->window() : nullptr; }

// Does nothing until the launch sequence has built the window. Showing alone may leave an already
// visible window behind others, hence the raise and the request for focus.
void AppDelegate::showMainWindow() {
    if (!mainWindow_) return;
    mainWindow_->showWindow();
    mainWindow_->window()->raise();
    mainWindow_->window()->activateWindow();
}

void AppDelegate::applicationWillTerminate() {
    // Whatever was written during the run reaches the disk before the process ends.
    settings().store().sync();
}

// Only the first preferred language counts, cut to its first two characters: "fr-CA" becomes "fr",
// which is used if appLanguages() lists it; otherwise the segment stays "en". An empty entry
// matches no listed code and so also gives "en".
std::string AppDelegate::privacyPolicyURL(const std::vector<std::string>& preferredLocalizations) {
    std::string segment = "en";
    if (!preferredLocalizations.empty()) {
        auto code = preferredLocalizations.front().substr(0, 2);
        for (const auto& [language, name] : Preferences::appLanguages())
            if (code == language) segment = code;
    }
    return std::string(websiteRoot) + segment + "/privacy/";
}

std::string AppDelegate::privacyPolicyURL() { return privacyPolicyURL(L10n::bundle()->preferredLocalizations()); }

void AppDelegate::showPrivacyPolicy() {
    const auto address = privacyPolicyURL();
    // The opener's false is the only sign that no browser started; the message then carries the
    // address so the user can still reach the page.
    if (openUrl_(QUrl(QString::fromStdString(address)))) return;
    ErrorPresenter::presentMessage(dialogs_, L("The privacy policy couldn’t be opened."),
                                   L("No web browser could be started to show it. You can read it at %@.", address),
                                   QApplication::activeWindow());
}

}  // namespace varomel::app
