#include "app/shell/AppDelegate.h"

#include "app/access/FolderAccess.h"
#include "app/shell/ApplicationCommands.h"
#include "app/shell/CommandRouter.h"
#include "app/shell/MainMenu.h"
#include "app/shell/PaneHost.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "app/settings/SettingsView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenuBar>
#include <QUrl>

#include <algorithm>

namespace varomel::app {

namespace {

constexpr const char* websiteRoot = "https://varomel.app/";

bool contains(const std::vector<std::string>& arguments, const char* option) {
    return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
}

}  // namespace

AppDelegate::AppDelegate(std::vector<std::string> arguments, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)) {
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() { CommandRouter::instance().setApplicationHandler(nullptr); }

std::string AppDelegate::chooseInterfaceLanguage() {
    auto language = Preferences::appLanguage().value_or(L10n::defaultBundle()->language());
    L10n::setBundle(L10n::Bundle::forLanguage(language));
    return language;
}

bool AppDelegate::isTestMode(const std::vector<std::string>& arguments) {
    return contains(arguments, "--self-test") || contains(arguments, "--showcase");
}

void AppDelegate::applicationDidFinishLaunching() {
    Preferences::registerDefaults();
    commands_ = std::make_unique<ApplicationCommands>();
    commands_->add(QStringLiteral("showMainWindow:"), [this](const CommandSender&) { showMainWindow(); });
    commands_->add(QStringLiteral("showPrivacyPolicy:"), [this](const CommandSender&) { showPrivacyPolicy(); });
    commands_->add(QStringLiteral("showSettings:"), [](const CommandSender&) { SettingsWindow::show(); });
    CommandRouter::instance().setApplicationHandler(commands_.get());
    menuBar_ = MainMenu::build();
    if (!isTestMode(arguments_)) FolderAccess::restoreGrants();

    mainWindow_ = std::make_unique<QMainWindow>();
    mainWindow_->setWindowTitle(QStringLiteral("Varomel"));
    mainWindow_->resize(1100, 700);
    mainWindow_->setMenuBar(menuBar_);
    auto* panes = new PaneHost(mainWindow_.get());
    mainWindow_->setCentralWidget(panes);
    CommandRouter::instance().setWindowHandler(mainWindow_.get(), panes);
    panes->start(FolderAccess::homeDirectory());

    showMainWindow();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

void AppDelegate::showMainWindow() {
    if (mainWindow_) mainWindow_->show();
}

void AppDelegate::applicationWillTerminate() {
    // Whatever was written during the run reaches the disk before the process ends.
    Preferences::store().sync();
}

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
    QDesktopServices::openUrl(QUrl(QString::fromStdString(privacyPolicyURL())));
}

}  // namespace varomel::app
