#include "app/shell/AppDelegate.h"
#include "app/shell/LayoutDirection.h"
#include "app/shell/QuitOnSignal.h"
#include "core/help/ShortcutCatalog.h"
#include "app/platform/MimeFileTypes.h"
#include "app/platform/MimeTypeDescriptions.h"
#include "app/platform/QtSettingsStore.h"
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

}  // namespace

int main(int argc, char** argv) {
    using namespace varomel;

    // Needs no display: answered before any application object exists.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print-shortcuts") == 0) {
            std::string md = ShortcutCatalog::markdown(executablePath(argv[0]));
            std::fwrite(md.data(), 1, md.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }

    std::vector<std::string> arguments(argv, argv + argc);
    HTTPServerTransport::initialize();  // before any thread exists

    // The settings decide the interface language, which decides the layout direction, which must
    // be known before the first widget exists.
    Preferences::setStore(std::make_shared<app::QtSettingsStore>());
    auto language = app::AppDelegate::chooseInterfaceLanguage();
    auto direction = app::LayoutDirection::prepare(arguments, language);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varomel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varomel"));
    QApplication::setQuitOnLastWindowClosed(true);
    app::LayoutDirection::apply(direction);

    app::installMimeTypeDescriptions();
    app::installMimeFileTypes();
    app::QuitOnSignal quitOnSignal;

    app::AppDelegate delegate(arguments);
    delegate.applicationDidFinishLaunching();
    return application.exec();
}
