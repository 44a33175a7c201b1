#pragma once

class QUrl;

// The desktop's web browser.
namespace varomel::app::WebBrowser {

// Shows the page in the user's browser. False when no browser could be started.
bool open(const QUrl& address);

}  // namespace varomel::app::WebBrowser
