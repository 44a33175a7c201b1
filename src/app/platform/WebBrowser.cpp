/*
 * Hands the address to Qt's desktop services, which choose the handler.
 */
#include "app/platform/WebBrowser.h"

#include <QDesktopServices>
#include <QUrl>

namespace varomel::app::WebBrowser {

bool open(const QUrl& address) { return QDesktopServices::openUrl(address); }

}  // namespace varomel::app::WebBrowser
