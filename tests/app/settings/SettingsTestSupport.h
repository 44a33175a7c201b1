#pragma once

#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace varomel::test {

// A store in memory that counts its writes to disk.
struct CountingStore : MemorySettingsStore {
    int syncs = 0;
    void sync() override { ++syncs; }
};

// A fresh store with the defaults registered, and a count of change notifications.
struct FreshPreferences {
    std::shared_ptr<CountingStore> store = std::make_shared<CountingStore>();
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(store);
    int notifications = 0;

    FreshPreferences() {
        settings->registerDefaults();
        settings->addObserver([this] { ++notifications; });
    }
};

// What an application-modal message box said.
struct AlertAnswer {
    bool shown = false;
    QString text;
    QString informative;
};

// Answers the message box now showing with the button titled `button` (the dialogs return at
// once, so the box is up when the call that asked has returned).
inline AlertAnswer answerAlert(const QString& button) {
    AlertAnswer answer;
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return answer;
    answer.shown = true;
    answer.text = box->text();
    answer.informative = box->informativeText();
    bool clicked = false;
    for (auto* b : box->buttons())
        if (!clicked && b->text() == button) {
            b->click();
            clicked = true;
        }
    if (!clicked) box->done(QMessageBox::Cancel);  // no such button: the test fails on its answer
    return answer;
}

}  // namespace varomel::test
