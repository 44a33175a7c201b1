#include "app/kit/Mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QHash>
#include <QSet>

#include <functional>

namespace varomel::app::Mnemonics {

namespace {

bool usable(QChar c) { return c.isLetterOrNumber() && !c.isSurrogate(); }

QChar folded(QChar c) { return c.toCaseFolded(); }

// Positions worth a try, best first: the first word's first letter, other words' first letters,
// then the rest.
QList<QList<int>> candidates(const QString& text) {
    QList<int> first, initials, rest;
    bool atWordStart = true;
    for (int i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (!usable(c)) {
            atWordStart = c.isSpace() || c == u'/' || c == u'-' || c == u'(';
            continue;
        }
        if (atWordStart && first.isEmpty() && initials.isEmpty() && rest.isEmpty()) first << i;
        else if (atWordStart) initials << i;
        else rest << i;
        atWordStart = false;
    }
    return {first, initials, rest};
}

void assign(const QList<QAction*>& actions) {
    QList<QString> texts;
    for (QAction* a : actions) texts << plain(a->text());
    auto positions = choose(texts);
    for (int i = 0; i < actions.size(); ++i) {
        QString title = marked(texts[i], positions[i]);
        if (actions[i]->text() != title) actions[i]->setText(title);
    }
}

}  // namespace

QList<int> choose(const QList<QString>& texts) {
    QList<int> chosen(texts.size(), -1);
    QHash<QChar, int> owner;  // a taken letter, case folded, and the text that has it
    QList<QList<QList<int>>> options;
    for (const auto& t : texts) options << candidates(t);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < texts.size(); ++i) {
            if (chosen[i] >= 0) continue;
            for (int position : options[i][round]) {
                QChar c = folded(texts[i][position]);
                if (owner.contains(c)) continue;
                owner.insert(c, i);
                chosen[i] = position;
                break;
            }
        }
    }
    // A text that found every letter of its own taken asks the texts holding them to move to
    // another of theirs, so that as many texts as possible get one (File: "Save As…" once
    // "Save", "Show…" and "Application" have taken its letters).
    std::function<bool(int, QSet<QChar>&)> place = [&](int i, QSet<QChar>& tried) {
        for (const auto& round : options[i]) {
            for (int position : round) {
                QChar c = folded(texts[i][position]);
                if (tried.contains(c)) continue;
                tried.insert(c);
                auto holder = owner.find(c);
                if (holder == owner.end() || place(holder.value(), tried)) {
                    owner.insert(c, i);
                    chosen[i] = position;
                    return true;
                }
            }
        }
        return false;
    };
    for (int i = 0; i < texts.size(); ++i) {
        if (chosen[i] >= 0) continue;
        QSet<QChar> tried;
        place(i, tried);
    }
    return chosen;
}

QString marked(const QString& text, int position) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (i == position) out += u'&';
        out += text[i];
        if (text[i] == u'&') out += u'&';
    }
    return out;
}

QString plain(const QString& title) {
    QString out;
    for (int i = 0; i < title.size(); ++i) {
        if (title[i] != u'&') {
            out += title[i];
        } else if (i + 1 < title.size() && title[i + 1] == u'&') {
            out += u'&';
            ++i;
        }
    }
    return out;
}

void assign(QMenu* menu) {
    QList<QAction*> titled;
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible() && !a->text().isEmpty()) titled << a;
    assign(titled);
}

void assign(QMenuBar* bar, QAction* applicationMenu) {
    QList<QAction*> titled;
    for (QAction* a : bar->actions())
        if (a != applicationMenu && !a->text().isEmpty()) titled << a;
    if (applicationMenu) titled << applicationMenu;
    assign(titled);
}

}  // namespace varomel::app::Mnemonics
