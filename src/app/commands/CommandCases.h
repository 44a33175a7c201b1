#pragma once

#include "app/commands/CommandRouter.h"

#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

namespace varomel::app {

// A handler whose commands are a table of cases: each an id and what it does. The ids it serves
// are the ids of its cases, so whoever routes commands to it learns them from here, and a row of
// the table of commands that no case carries out is one that no handler serves.
class CommandCases : public CommandHandler {
public:
    using Case = std::function<void(const CommandSender&)>;

    bool handlesCommand(const QString& id) const override { return cases_.contains(id); }
    void performCommand(const QString& id, const CommandSender& sender) override {
        if (auto it = cases_.constFind(id); it != cases_.constEnd()) (*it)(sender);
    }
    // The ids of its cases, in no particular order.
    QList<QString> commands() const { return cases_.keys(); }

protected:
    // A handler sets its cases once, when it is made.
    void setCases(std::initializer_list<std::pair<QLatin1String, Case>> cases) {
        for (const auto& [id, perform] : cases) addCase(id, perform);
    }
    void addCase(const QString& id, Case perform) { cases_.insert(id, std::move(perform)); }

private:
    QHash<QString, Case> cases_;
};

}  // namespace varomel::app
