#pragma once

#include "core/settings/Preferences.h"
#include "core/settings/SettingsStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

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
    int notifications = 0;
    Preferences::ObserverId observer;

    FreshPreferences() {
        Preferences::setStore(store);
        Preferences::registerDefaults();
        observer = Preferences::addObserver([this] { ++notifications; });
    }
    ~FreshPreferences() {
        Preferences::removeObserver(observer);
        Preferences::setStore(nullptr);
    }
};

// What the next application-modal message box said, answered with the button titled `button`.
struct AlertAnswer {
    bool shown = false;
    QString text;
    QString informative;
};

inline void answerNextAlert(const QString& button, AlertAnswer& answer) {
    QTimer::singleShot(0, [button, &answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        answer.shown = true;
        answer.text = box->text();
        answer.informative = box->informativeText();
        for (auto* b : box->buttons())
            if (b->text() == button) return b->click();
        box->done(QMessageBox::Cancel);  // no such button: the test fails on its answer, never hangs
    });
}

}  // namespace varomel::test
