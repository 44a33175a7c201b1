#include "app/QuitOnSignal.h"
#include "platform/MimeTypeDescriptions.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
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
