#include "app/settings/SettingsWindow.h"

#include "app/kit/OnScreen.h"
#include "app/settings/SettingsModel.h"
#include "app/settings/SettingsView.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>

namespace varomel::app {

SettingsWindow::SettingsWindow(std::shared_ptr<Settings> settings, const Dialogs& dialogs, LanguageChange* languageChange)
    : window_(std::make_unique<QScrollArea>()) {
    QScrollArea* w = window_.get();
    w->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    w->setWindowTitle(QString::fromStdString(L("Varomel Settings")));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setFrameShape(QFrame::NoFrame);
    w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    w->setWidgetResizable(true);
    w->setFocusPolicy(Qt::StrongFocus);
    auto* content = new SettingsView(new SettingsModel(std::move(settings), languageChange, w), dialogs);
    w->setWidget(content);
    // Escape and Ctrl+W close it, as they close a dialog or a tab elsewhere; every change is
    // kept as it is made, so nothing is lost. Escape on an opened list closes the list alone.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto* shortcut = new QShortcut(key, w);
        QObject::connect(shortcut, &QShortcut::activated, w, [w] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            else w->close();
        });
    }
    // As tall as the form, unless the screen is shorter: then the form scrolls. Never
    // narrower than the form, which has no horizontal scroll bar to reach a cut-off edge.
    int height = content->sizeHint().height();
    int width = content->width() + w->verticalScrollBar()->sizeHint().width();
    w->setMinimumWidth(width);
    if (auto* screen = QGuiApplication::primaryScreen()) height = std::min(height, screen->availableGeometry().height() * 9 / 10);
    w->resize(width, height);
    OnScreen::centre(w);
}

SettingsWindow::~SettingsWindow() = default;

QWidget* SettingsWindow::window() const { return window_.get(); }

SettingsView* SettingsWindow::view() const { return static_cast<SettingsView*>(window_->widget()); }

void SettingsWindow::show() {
    // The window opens with the keyboard on its first control, marked as Tab marks it; that is
    // the language box, which no key changes until its list is opened and a language chosen.
    if (!window_->isVisible()) {
        for (QWidget* next = view()->nextInFocusChain(); next && next != view(); next = next->nextInFocusChain()) {
            if (!view()->isAncestorOf(next)) break;
            if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && !next->isHidden()) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace varomel::app
