#include "app/platform/MimeFileTypes.h"
#include "app/platform/MimeTypeDescriptions.h"
#include "app/platform/QtSettingsStore.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/KeyText.h"
#include "app/shell/LayoutDirection.h"
#include "app/shell/QtTranslations.h"
#include "app/shell/QuitOnSignal.h"
#include "core/help/ShortcutCatalog.h"
#include "core/localization/L10n.h"
#include "core/server/HTTPServerTransport.h"
#include "core/settings/Preferences.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The running program's own path, as the shell would name it to print the list again.
std::string executablePath(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : self.string();
}

bool has(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i)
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

    // The settings decide the interface language (and the pseudo-language), which the printed
    // list and every window use. Reading them needs no display.
    Preferences::setStore(std::make_shared<app::QtSettingsStore>());
    auto language = app::AppDelegate::chooseInterfaceLanguage();

    if (has(argc, argv, "--print-shortcuts")) {
        std::string md = ShortcutCatalog::markdown(executablePath(argv[0]));
        std::fwrite(md.data(), 1, md.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // Not built yet: say so rather than start an ordinary window that a script would wait on.
    if (has(argc, argv, "--self-test")) {
        printLine(stderr, L("The self-test is not part of this version yet."));
        return 2;
    }
    if (has(argc, argv, "--showcase")) {
        printLine(stderr, L("The showcase is not part of this version yet."));
        return 2;
    }

    std::vector<std::string> arguments(argv, argv + argc);
    HTTPServerTransport::initialize();  // before any thread exists

    // The layout direction must be known before the first widget exists.
    auto direction = app::LayoutDirection::prepare(arguments, language);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varomel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varomel"));
    // The desktop entry's name, so the desktop matches windows to it (and to its icon).
    QGuiApplication::setDesktopFileName(QStringLiteral("varomel"));
    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setStyle(new app::KeyTextStyle());
    app::QtTranslations::install(language);
    app::LayoutDirection::apply(direction);

    app::installMimeTypeDescriptions();
    app::installMimeFileTypes();
    app::QuitOnSignal quitOnSignal;

    // Qt has taken its own options out of argv by now; what is left may name folders.
    app::AppDelegate delegate(std::vector<std::string>(argv, argv + argc));
    delegate.applicationDidFinishLaunching();
    return QApplication::exec();
}
