#include "app/kit/KeyText.h"
#include "app/kit/LayoutDirection.h"
#include "app/kit/ReadableColors.h"
#include "app/main/StartMessages.h"
#include "app/platform/FreedMemory.h"
#include "app/platform/MimeFileTypes.h"
#include "app/platform/MimeTypeDescriptions.h"
#include "app/platform/QtSettingsStore.h"
#include "app/platform/QuitOnSignal.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestHome.h"
#include "app/selftest/SelfTestReport.h"
#include "app/selftest/SelfTestStandIns.h"
#include "app/selftest/Showcase.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CommandLineText.h"
#include "app/shell/QtTranslations.h"
#include "core/localization/L10n.h"
#include "core/server/HTTPServerTransport.h"
#include "core/settings/Settings.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Where the options end: at "--", or after the last argument.
int optionsEnd(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--") == 0) return i;
    return argc;
}

bool has(int argc, char** argv, const char* option) {
    for (int i = 1; i < optionsEnd(argc, argv); ++i)
        if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

void printLine(std::FILE* to, const std::string& line) {
    std::fputs((line + "\n").c_str(), to);
    std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varomel;
    app::FreedMemory::giveBackLargeBlocks();

    // What only prints needs no display and makes nothing: it is answered before any folder, home
    // or application object exists, whatever other mode is asked for too.
    if (const auto printed = app::CommandLineText::printed(std::vector<std::string>(argv, argv + argc))) {
        std::fwrite(printed->data(), 1, printed->size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // An option nobody knows or a value an option doesn't take is said before anything starts,
    // with or without a display, rather than ignored.
    if (const auto refused = app::CommandLineText::refusedWithUsage(std::vector<std::string>(argv, argv + argc))) {
        std::fwrite(refused->data(), 1, refused->size(), stderr);
        return 2;
    }

    // The self-test and the showcase run in a home of their own, made before the settings are
    // first read, so that nothing they do reaches the user's settings, Trash or files.
    const bool selfTest = has(argc, argv, "--self-test");
    const bool showcase = !selfTest && has(argc, argv, "--showcase");
    std::unique_ptr<app::SelfTest::ThrowAwayHome> home;
    std::optional<app::Showcase::Options> showcaseOptions;
    if (selfTest || showcase) {
        const auto temporary = app::SelfTest::environmentTemporaryDirectory();
        // The report and the images go outside the throw-away home, which is removed at the end.
        if (selfTest) app::SelfTest::setOutputFolder(app::SelfTest::chooseOutputFolder(std::vector<std::string>(argv, argv + argc), temporary));
        if (showcase) {
            const std::vector<std::string> arguments(argv, argv + argc);
            std::error_code ec;
            const auto current = std::filesystem::current_path(ec);
            std::string error;
            showcaseOptions = app::Showcase::prepare(arguments, ec ? Path("/") : current, temporary, error);
            if (!showcaseOptions) {
                printLine(stdout, "Showcase failed: " + error);
                return 1;
            }
        }
        std::string error;
        home = app::SelfTest::ThrowAwayHome::make(temporary, error, selfTest ? "varomel-self-test-home" : "varomel-showcase");
        if (!home) {
            if (!selfTest) {
                printLine(stdout, "Showcase failed: " + error);
                app::Showcase::abandon(*showcaseOptions);
                return 1;
            }
            app::SelfTest::fail("Self-test aborted: no home of its own (" + error + ")");
            app::SelfTest::writeReport(app::SelfTest::report().counts());
            return 1;
        }
    }

    // The settings decide the interface language (and the pseudo-language), which the printed
    // list and every window use. Reading them needs no display.
    const auto settings = std::make_shared<Settings>(std::make_shared<app::QtSettingsStore>());
    auto language = app::AppDelegate::chooseInterfaceLanguage(*settings);
    std::vector<std::string> arguments(argv, argv + argc);
    HTTPServerTransport::initialize();  // before any thread exists

    // The layout direction must be known before the first widget exists.
    auto direction = app::LayoutDirection::prepare(arguments, language);

    // Qt reads only the options: a folder after "--" named like one of its own ("-reverse") stays
    // a folder.
    const std::vector<std::string> folderArguments(argv + optionsEnd(argc, argv), argv + argc);
    int qtArgc = optionsEnd(argc, argv);
    app::StartMessages startMessages;
    QApplication application(qtArgc, argv);
    startMessages.release();
    QApplication::setApplicationName(QStringLiteral("varomel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varomel"));
    // The desktop entry's name, so the desktop matches windows to it (and to its icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("varomel"));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setStyle(new app::KeyTextStyle());
    app::ReadableColors::keepApplicationPaletteReadable();
    app::QtTranslations::install(language);
    app::LayoutDirection::apply(direction);

    app::installMimeTypeDescriptions();
    app::installMimeFileTypes();
    app::QuitOnSignal quitOnSignal;

    // The self-test and the showcase reach no server but the fakes they put in (offline until
    // then), and the showcase's pictures show nothing of the user's own places.
    app::SelfTest::StandIns standIns;
    auto system = app::AppDelegate::System::defaults();
    system.window.settings = settings;
    if (selfTest || showcase) system = standIns.system(std::move(system));
    if (showcase) system.window.sidebar.places.hidesPersonalLocations = true;
    // Qt has taken its own options out of argv by now; what is left may name folders.
    std::vector<std::string> launchArguments(argv, argv + qtArgc);
    launchArguments.insert(launchArguments.end(), folderArguments.begin(), folderArguments.end());
    app::AppDelegate delegate(std::move(launchArguments), std::move(system));
    delegate.applicationDidFinishLaunching();
    std::unique_ptr<app::SelfTest::Runner> selfTestRunner;
    std::unique_ptr<app::Showcase::Runner> showcaseRunner;
    if (selfTest) {
        selfTestRunner = std::make_unique<app::SelfTest::Runner>(delegate, home.get(), standIns);
        selfTestRunner->start();
    } else if (showcase) {
        showcaseRunner = std::make_unique<app::Showcase::Runner>(delegate, *home, *showcaseOptions, standIns);
        showcaseRunner->start();
    }
    const int status = QApplication::exec();
    // The settings file is written now, before the throw-away home goes.
    if (home) settings->store().sync();
    return status;
}
