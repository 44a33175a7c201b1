#include "app/QuitOnSignal.h"
#include "platform/MimeTypeDescriptions.h"

#include "help/ShortcutCatalog.h"

#include <QApplication>
#include <QMainWindow>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// The running program's own path, as the shell would name it to print the list again.
std::string executablePath(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(argv0) : self.string();
}

}  // namespace

int main(int argc, char** argv) {
    // Needs no display: answered before any application object exists.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--print-shortcuts") == 0) {
            std::string md = varomel::ShortcutCatalog::markdown(executablePath(argv[0]));
            std::fwrite(md.data(), 1, md.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varomel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Varomel"));
    QApplication::setQuitOnLastWindowClosed(true);

    varomel::app::installMimeTypeDescriptions();
    varomel::app::QuitOnSignal quitOnSignal;

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Varomel"));
    window.resize(1100, 700);
    window.show();
    return app.exec();
}
