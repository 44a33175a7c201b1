/*
 * Gives the titles of a menu or menu bar their "&" letters, with no letter used twice among them.
 * Both public `assign` overloads gather actions and pass them to the private one, which strips old
 * marks with `plain`, lets `choose` pick a position for each title and writes the result back
 * through `marked`. Nothing is kept between runs, so the same titles get the same letters again.
 */
#include "app/shell/Mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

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
            // Other signs don't start a word: in "Don't" the t lands in `rest`, not in `initials`.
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

// All titles take their turn in one round before the next begins, so "Copy", "Cut" and "Close" get
// C, u and l. Earlier titles win a contested letter; a title whose letters are all taken stays at
// -1.
QList<int> choose(const QList<QString>& texts) {
    QList<int> chosen(texts.size(), -1);
    QSet<QChar> taken;
    QList<QList<QList<int>>> options;
    for (const auto& t : texts) options << candidates(t);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < texts.size(); ++i) {
            if (chosen[i] >= 0) continue;
            for (int position : options[i][round]) {
                QChar c = folded(texts[i][position]);
                if (taken.contains(c)) continue;
                taken.insert(c);
                chosen[i] = position;
                break;
            }
        }
    }
    return chosen;
}

// Position -1 marks nothing. A real "&" is doubled: "R&D" at 0 gives "&R&&D", which `plain` turns
// back into "R&D".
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
    // Placed last, it yields contested letters to the other menus within each round.
    if (applicationMenu) titled << applicationMenu;
    assign(titled);
}

}  // namespace varomel::app::Mnemonics
