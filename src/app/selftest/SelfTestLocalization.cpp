/*
 * Checks that the language choice reaches the settings file, that the offered languages have
 * tables, and that the pseudo-language marks looked-up text. The settings and the pseudo flag are
 * shared with the rest of the run, so their earlier values are kept and put back. A picture of the
 * settings window is saved on the way, after the language has been restored.
 */
#include "app/platform/QtSettingsStore.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/SettingsView.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>
#include <set>

namespace varomel::app::SelfTest {

namespace {

// The languages the application carries: each code that gives a table of its own. An unknown
// code falls back to English, so a missing table would otherwise pass unseen.
std::set<std::string> builtInLanguages() {
    std::set<std::string> found;
    for (const auto& code : L10n::interfaceLanguages()) {
        const auto bundle = L10n::Bundle::forLanguage(code);
        if (bundle->language() == code && !bundle->table().empty()) found.insert(code);
    }
    return found;
}

void settingsSnapshot(const std::shared_ptr<Settings>& settings) {
    QScrollArea window;
    window.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window.setWindowTitle(QString::fromStdString(L("Varomel Settings")));
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    window.setWidgetResizable(true);
    // setWidget takes ownership of the view, so it goes when the window on the stack does.
    window.setWidget(new SettingsView(new SettingsModel(settings, nullptr, &window)));
    window.resize(480, 300);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
    window.show();
    window.raise();
    window.activateWindow();
    // Control doesn't return to the event loop before the picture is taken, so the waiting layout
    // request is delivered by hand; otherwise the view could be grabbed before it is laid out.
    QApplication::sendPostedEvents(&window, QEvent::LayoutRequest);
    // The result isn't used, so a picture that can't be saved fails no check here.
    snapshot(&window, outputFolder() / "snapshot-settings-light.png");
    window.close();
}

}  // namespace

Task<> localizationChecks(Context context) {
    const auto before = context.settings->appLanguage();

    context.settings->setAppLanguage("he");
    // The change must be on disk before the second store opens the same file.
    context.settings->store().sync();
    // What the next start reads: the file on disk, through a store of its own.
    QtSettingsStore nextStart(QtSettingsStore::defaultFile());
    check(nextStart.stringList(Preferences::interfaceLanguagesKey) == std::vector<std::string>{"he"} &&
              context.settings->appLanguage() == "he",
          "Settings › Language stores the app’s language for the next start");

    context.settings->setAppLanguage(std::nullopt);
    check(!context.settings->appLanguage(), "“Same as the system” removes the app’s own language");
    // Restored and synced, so that both the memory and the file hold the earlier choice again.
    context.settings->setAppLanguage(before);
    context.settings->store().sync();

    const auto carried = builtInLanguages();
    const auto& offered = Preferences::appLanguages();
    // The test runs one way: an offered language without a table fails, while a table that isn't
    // offered does not.
    check(!carried.empty() && std::all_of(offered.begin(), offered.end(),
                                          [&](const auto& language) { return carried.count(language.first) > 0; }),
          "Settings offers the app’s seven languages");

    settingsSnapshot(context.settings);

    const std::vector<std::string> listed(carried.begin(), carried.end());
    bool all = !carried.empty();
    // Further languages are allowed; only a missing one of these codes turns the result false.
    for (const char* code : {"en", "he", "ar", "de", "es", "fr", "ru"}) all = all && carried.count(code) > 0;
    check(all, "The app has all seven language tables (" + listText(listed) + ")");

    const bool pseudoBefore = L10n::pseudo();
    // Looked up before the switch, as the text to compare with. The pseudo-language must be off at
    // this point, or plain and marked would be equal and the check would fail.
    const std::string plain = L("Copy");
    L10n::setPseudo(true);
    const std::string marked = L("Copy");
    check(!marked.empty() && marked.front() == '[' && marked.back() == ']' && marked != plain,
          "The pseudo-language marks text that goes through L(…)");
    // Later calls of L(…) read the same flag, so leaving it on would mark their text too.
    L10n::setPseudo(pseudoBefore);
    co_return;
}

}  // namespace varomel::app::SelfTest
