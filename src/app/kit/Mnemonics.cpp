#include "app/kit/Mnemonics.h"

#include "core/localization/L10n.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QHash>
#include <QSet>

#include <functional>

namespace varomel::app::Mnemonics {

namespace {

// The properties that hold an action's kept letter and the language of the title it was kept for.
constexpr const char* keptLetter = "varomelMnemonic";
constexpr const char* keptLanguage = "varomelMnemonicLanguage";

bool usable(QChar c) { return c.isLetterOrNumber() && !c.isSurrogate(); }

// The neighbour of position `i` in direction `step` that takes part in joining, past marks.
QChar joiningNeighbour(const QString& text, int i, int step) {
    for (int j = i + step; j >= 0 && j < text.size(); j += step)
        if (text[j].joiningType() != QChar::Joining_Transparent) return text[j];
    return {};
}

// Whether marking the letter at `i` leaves the word's letters joined as they are: the underline
// cuts the text into separate runs around it, and a letter of a joined script (Arabic) joined to
// either neighbour would lose its joining there ("ال|أوامر"). Letters that stand alone anyway
// (an alef after a letter that does not join forward, a word's isolated first letter) are fine.
bool keepsJoining(const QString& text, int i) {
    const auto type = text[i].joiningType();
    if (type == QChar::Joining_None) return true;
    if (i + 1 < text.size() && text[i + 1].joiningType() == QChar::Joining_Transparent) return false;
    const auto before = joiningNeighbour(text, i, -1).joiningType();
    const auto after = joiningNeighbour(text, i, 1).joiningType();
    const bool joinsBefore = (type == QChar::Joining_Dual || type == QChar::Joining_Right || type == QChar::Joining_Causing) &&
                             (before == QChar::Joining_Dual || before == QChar::Joining_Left || before == QChar::Joining_Causing);
    const bool joinsAfter = (type == QChar::Joining_Dual || type == QChar::Joining_Left || type == QChar::Joining_Causing) &&
                            (after == QChar::Joining_Dual || after == QChar::Joining_Right || after == QChar::Joining_Causing);
    return !joinsBefore && !joinsAfter;
}

bool markable(const QString& text, int i) { return usable(text[i]) && keepsJoining(text, i); }

bool isWordStart(const QString& text, int i) {
    if (i == 0) return true;
    const QChar before = text[i - 1];
    return !usable(before) && (before.isSpace() || before == u'/' || before == u'-' || before == u'(');
}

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
        const bool markHere = keepsJoining(text, i);
        if (atWordStart && first.isEmpty() && initials.isEmpty() && rest.isEmpty()) {
            if (markHere) first << i;
        } else if (markHere) {
            (atWordStart ? initials : rest) << i;
        }
        atWordStart = false;
    }
    return {first, initials, rest};
}

std::string language() {
    const auto bundle = L10n::bundle();
    return bundle && !L10n::pseudo() ? bundle->language() : std::string();
}

// A letter is kept for the titles of one language: in another the same letter would fall on any
// word, or on none.
QVariant keptFor(const QAction* action) {
    const QVariant letter = action->property(keptLetter);
    if (!letter.isValid() || language().empty() || action->property(keptLanguage).toString().toStdString() != language())
        return {};
    return letter;
}

void assign(const QList<QAction*>& actions) {
    QList<QString> texts;
    QList<int> kept;
    for (QAction* a : actions) {
        texts << plain(a->text());
        const QVariant letter = keptFor(a);
        kept << (letter.isValid() ? positionOf(texts.back(), letter.value<QChar>()) : -1);
    }
    auto positions = choose(texts, kept);
    for (int i = 0; i < actions.size(); ++i) {
        QString title = marked(texts[i], positions[i]);
        if (actions[i]->text() != title) actions[i]->setText(title);
    }
}

}  // namespace

QList<int> choose(const QList<QString>& texts, const QList<int>& kept) {
    QList<int> chosen(texts.size(), -1);
    QHash<QChar, int> owner;  // a taken letter, case folded, and the text that has it
    QSet<int> pinned;         // texts holding their kept letter
    QList<QList<QList<int>>> options;
    for (const auto& t : texts) options << candidates(t);
    for (int i = 0; i < texts.size() && i < kept.size(); ++i) {
        if (kept[i] < 0 || kept[i] >= texts[i].size() || !markable(texts[i], kept[i])) continue;
        const QChar c = folded(texts[i][kept[i]]);
        if (owner.contains(c)) continue;
        owner.insert(c, i);
        chosen[i] = kept[i];
        pinned.insert(i);
    }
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
                if (holder == owner.end() || (!pinned.contains(holder.value()) && place(holder.value(), tried))) {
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

void keep(QAction* action, QChar letter) {
    action->setProperty(keptLetter, QVariant::fromValue(letter));
    action->setProperty(keptLanguage, QString::fromStdString(language()));
}

int positionOf(const QString& text, QChar letter) {
    const QChar wanted = folded(letter);
    int first = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (folded(text[i]) != wanted || !keepsJoining(text, i)) continue;
        if (isWordStart(text, i)) return i;
        if (first < 0) first = i;
    }
    return first;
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
