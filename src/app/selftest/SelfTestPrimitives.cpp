/*
 * Gives the checks their shared tools: polling, key presses, window pictures, palettes, text
 * comparison, and lookups in panes, menus and folders. Lookups answer a missing pane, window or
 * menu with an empty or null result, so a check fails rather than crashes; writeFile is different
 * and throws. Only waitUntil suspends its caller; the others read or act at once, so a check on
 * something that finishes later wraps them in waitUntil.
 */
#include "app/selftest/SelfTestPrimitives.h"

#include "app/commands/CommandRouter.h"
#include "app/pane/PaneViewController.h"
#include "app/selftest/SelfTestReport.h"
#include "core/listing/SortKeys.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <system_error>
#include <unistd.h>

namespace varomel::app::SelfTest {

// Names in the order of the rows. The link to the parent folder is left out because it isn't an
// item of the folder.
std::vector<std::string> names(const PaneViewController* pane) {
    std::vector<std::string> result;
    if (!pane) return result;
    for (const auto& item : pane->rows())
        if (!item.isParentLink) result.push_back(item.name);
    return result;
}

// Polls about every 0.05 seconds and says whether the condition came true. The condition is kept
// in the coroutine, but what it captured by reference must live until the wait ends.
Task<bool> waitUntil(double timeout, std::function<bool()> condition) {
    // The cap of 86400 seconds keeps the product at 86,400,000 and the cast in range. Zero,
    // negative, infinite and NaN timeouts become 0, which means a single test and no wait.
    const qint64 ms = std::isfinite(timeout) && timeout > 0 ? static_cast<qint64>(std::min(timeout, 86400.0) * 1000) : 0;
    QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    while (!deadline.hasExpired()) {
        if (condition()) co_return true;
        co_await sleep(0.05);
    }
    // One last test, so a condition that came true during the final sleep still counts.
    co_return condition();
}

// The key goes to the native window, which passes it on to the widget with the focus. A widget
// that has no native window yet is skipped silently.
void key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (!window || !window->windowHandle()) return;
    QTest::keyClick(window->windowHandle(), key, modifiers);
}

bool snapshot(QWidget* window, const Path& file) {
    if (!window) return false;
    // grab renders the widget itself and doesn't read the screen, so windows lying over it don't
    // appear in the picture.
    const QPixmap picture = window->grab();
    if (picture.isNull()) return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return false;
    // The PNG is complete in memory before anything is written, so a failed encoding leaves no
    // file behind.
    return writeFileAtomically(file, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

QPalette lightPalette() {
    // Built on the first call and shared afterwards. The factory hands over ownership of the
    // style, which is deleted once its palette has been copied; without a Fusion style the default
    // palette is used.
    static const QPalette light = [] {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion ? fusion->standardPalette() : QPalette();
    }();
    return light;
}


// Takes out U+200E, U+2066, U+2068 and U+2069, invisible direction marks that would make
// equal-looking texts differ. After an erase the search resumes at the same position, because the
// rest of the text has moved up to it.
std::string withoutIsolates(const std::string& text) {
    static const char* const marks[] = {"\u200E", "\u2066", "\u2068", "\u2069"};
    std::string out = text;
    for (const char* mark : marks) {
        const std::string m(mark);
        for (auto at = out.find(m); at != std::string::npos; at = out.find(m, at)) out.erase(at, m.size());
    }
    return out;
}

std::vector<std::string> withoutIsolates(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto& text : texts) out.push_back(withoutIsolates(text));
    return out;
}

// Tells whether the shown text could come from the translated format, whatever the values. With
// the format "%lld of %lld items" the pieces " of " and " items" must both occur, so "3 of 5
// items" matches. The order of the pieces isn't tested.
bool matchesFormat(const std::optional<std::string>& shown, const std::string& key) {
    if (!shown) return false;
    const std::string clean = withoutIsolates(*shown);
    const std::string format = L(key);
    static const std::regex placeholder(R"(%(\d+\$)?(ll|l)?[@dDiu])");
    std::vector<std::string> pieces;
    // The -1 asks for the text between the placeholders. The iterators point into format, so it
    // has to stay a named variable.
    std::sregex_token_iterator it(format.begin(), format.end(), placeholder, -1), end;
    for (; it != end; ++it) {
        std::string piece = withoutIsolates(it->str());
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    // A format made only of placeholders has nothing to compare and would otherwise match any
    // text.
    if (pieces.empty()) return false;
    return std::all_of(pieces.begin(), pieces.end(),
                       [&](const std::string& piece) { return clean.find(piece) != std::string::npos; });
}

// Sorts names by collation key, as expected rows for a comparison with a pane. Names with equal
// keys keep the order they came in.
std::vector<std::string> paneOrder(std::vector<std::string> names) {
    NameCollator collator;
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    // The key is computed before emplace_back moves the name, since std::move by itself moves
    // nothing.
    for (auto& name : names) keyed.emplace_back(collator.collationKey(name), std::move(name));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> ordered;
    ordered.reserve(keyed.size());
    for (auto& [k, name] : keyed) ordered.push_back(std::move(name));
    return ordered;
}

// A quoted list for messages: the names a and b"c give ["a", "b\"c"], and no names give [].
std::string listText(const std::vector<std::string>& names) {
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += '"';
        for (char c : names[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "]";
}

// None means that no target takes the command, which differs from false, where a target exists but
// the command is disabled.
std::optional<bool> commandEnabled(const CommandRouter& router, const QString& command) {
    if (!router.target(command)) return std::nullopt;
    return router.validate(command).enabled;
}

bool isFrontWindow(QWidget* window) {
    return window && QGuiApplication::applicationState() == Qt::ApplicationActive && window->isActiveWindow();
}

// Only a request: the window system may delay or refuse the activation, so ask isFrontWindow
// afterwards.
void bringToFront(QWidget* window) {
    if (!window) return;
    window->raise();
    window->activateWindow();
}

std::vector<QWidget*> visibleWindows() {
    std::vector<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        // Open menus and tooltips are top-level widgets too, so they are filtered out by type.
        if (widget->isWindow() && widget->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
            shown.push_back(widget);
    }
    return shown;
}

QWidget* windowTitled(const std::string& title, bool visibleOnly) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isWindow() && (!visibleOnly || widget->isVisible()) && widget->windowTitle().toStdString() == title)
            return widget;
    return nullptr;
}

QPalette darkPalette() {
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2b), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    dark.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Mid, QColor(0x44, 0x44, 0x44));
    dark.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    // setColor without a group sets all groups, so the disabled shades must come after the general
    // ones or they would be overwritten.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x70));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x70));
    return dark;
}

// The text as drawn: "&File" gives "File" and "Save && Close" gives "Save & Close". An ampersand
// at the very end is kept.
std::string menuTitle(const QAction* item) {
    if (!item) return {};
    const QString text = item->text();
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown.toStdString();
}

namespace {
std::vector<QMenu*> topLevelMenus(QWidget* window) {
    std::vector<QMenu*> menus;
    auto* main = qobject_cast<QMainWindow*>(window);
    // menuBar() creates a bar when there is none, so menuWidget() is asked first and a lookup
    // leaves the window unchanged.
    if (!main || !main->menuWidget()) return menus;
    for (QAction* title : main->menuBar()->actions())
        if (QMenu* menu = title->menu()) menus.push_back(menu);
    return menus;
}
}  // namespace

// Looks at the direct items of the top-level menus, not into submenus. The menus aren't refilled
// here, so items that are added on opening are found only if they are already there.
QAction* menuItem(QWidget* window, const QString& command) {
    for (QMenu* menu : topLevelMenus(window))
        for (QAction* item : menu->actions())
            if (item->property("command").toString() == command) return item;
    return nullptr;
}

// The items of the first menu with this title, separators and hidden ones included. The actions
// still belong to the menu, so don't keep them past a refill.
std::vector<QAction*> menuItems(QWidget* window, const std::string& title) {
    for (QMenu* menu : topLevelMenus(window))
        if (menuTitle(menu->menuAction()) == title) {
            const auto items = menu->actions();
            return {items.begin(), items.end()};
        }
    return {};
}

// The order is unspecified, so sort before comparing lists. An error ends the walk and gives what
// was read so far, which is nothing for a folder that can't be opened.
std::vector<std::string> folderEntries(const Path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().native());
    return names;
}

// Compares the paths as text, so another spelling of the same folder, such as one with a slash at
// the end, doesn't match.
bool paneShows(PaneViewController* pane, const Path& folder) {
    return pane && pane->directory().native() == folder.native();
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Replaces the file's content, or throws std::system_error when it can't be opened or fully
// written.
void writeFile(const Path& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved before close, which may set errno itself.
    const int error = errno;
    if (fd >= 0) ::close(fd);
    if (!ok) throw std::system_error(error, std::generic_category(), "cannot write " + file.native());
}

// The whole content must match byte for byte; a file that can't be opened or a read error gives
// false.
bool readsExactly(const Path& file, const std::string& text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return !in.bad() && content == text;
}

bool exists(const Path& item) { return PathTools::itemExists(item); }

}  // namespace varomel::app::SelfTest
