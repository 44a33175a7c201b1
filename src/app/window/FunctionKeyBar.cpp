#include "app/window/FunctionKeyBar.h"
#include "app/commands/Commands.h"

#include "app/commands/CommandActions.h"
#include "app/kit/PlainText.h"
#include "core/localization/L10n.h"

#include <QAction>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace varomel::app {

namespace {

constexpr int barHeight = 26;
constexpr int buttonHeight = 25;
constexpr qreal gap = 5;          // between the cap and the title
constexpr qreal capPadding = 8;   // the cap is its text and this much
constexpr qreal capMinimumHeight = 15;
constexpr qreal stackGap = 2;      // between a cap and the title under it
constexpr qreal trailingRoom = 8; // kept free beside the group


// Qt has no accent role: the selection colour stands for it. The disabled text colour is the
// faint one.
QColor accent(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Highlight); }
QColor faint(const QPalette& palette) { return palette.color(QPalette::Disabled, QPalette::WindowText); }
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

}  // namespace

// ---- button

FunctionKeyButton::FunctionKeyButton(Key key, QWidget* parent) : QAbstractButton(parent), key_(std::move(key)) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setToolTip(qs(L("%@ (%@)", key_.help, key_.key.toStdString())));
    setAccessibleName(qs(L("%@, %@", key_.title, key_.key.toStdString())));
}

QFont FunctionKeyButton::titleFont() const { return font(); }

QFont FunctionKeyButton::keyFont() const {
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 10.0 / 11.0);
    f.setWeight(QFont::DemiBold);
    return f;
}

qreal FunctionKeyButton::capHeight() const { return std::max<qreal>(capMinimumHeight, QFontMetricsF(keyFont()).height() + 1); }

QSize FunctionKeyButton::sizeHint() const {
    const QFontMetricsF title(titleFont());
    qreal lines = title.height();
    if (lines_ == 2) lines = std::max(2 * title.height(), capHeight() + stackGap + title.height());
    if (lines_ >= 3) lines = capHeight() + stackGap + 2 * title.height();
    return {0, std::max(buttonHeight, static_cast<int>(std::ceil(lines)) + 6)};
}

QSize FunctionKeyButton::minimumSizeHint() const { return sizeHint(); }

void FunctionKeyButton::setLines(int lines) {
    if (lines == lines_) return;
    lines_ = lines;
    updateGeometry();
    update();
}

namespace {

// A title is set at most a sixth smaller, in steps of 4 %.
constexpr int shrinkSteps = 4;
QFont shrunk(const QFont& font, int step) {
    QFont smaller = font;
    if (step > 0) smaller.setPointSizeF(font.pointSizeF() * (1.0 - step * 0.04));
    return smaller;
}

// The title's font, set up to a sixth smaller (no larger than `fromStep` steps smaller), in which
// `fits` holds; none if it holds in none.
template <typename Fits>
std::optional<QFont> firstFitting(const QFont& font, Fits fits, int fromStep) {
    for (int step = std::clamp(fromStep, 0, shrinkSteps); step <= shrinkSteps; ++step) {
        const QFont smaller = shrunk(font, step);
        if (fits(QFontMetricsF(smaller))) return smaller;
    }
    return std::nullopt;
}

qreal advance(const QFontMetricsF& metrics, const QString& text) { return std::ceil(metrics.horizontalAdvance(text)); }

// The title in two lines, broken at the space that makes the longer line shortest.
std::optional<QStringList> twoLinesOf(const QString& title, const QFontMetricsF& metrics) {
    std::optional<QStringList> best;
    qreal widest = 0;
    for (qsizetype space = title.indexOf(QLatin1Char(' ')); space > 0; space = title.indexOf(QLatin1Char(' '), space + 1)) {
        const QStringList lines{title.left(space).trimmed(), title.mid(space + 1).trimmed()};
        const qreal longer = std::max(advance(metrics, lines[0]), advance(metrics, lines[1]));
        if (!best || longer < widest) {
            best = lines;
            widest = longer;
        }
    }
    return best;
}

}  // namespace

FunctionKeyButton::Room FunctionKeyButton::room(qreal width) const {
    const qreal badgeWidth = advance(QFontMetricsF(keyFont()), key_.key) + capPadding;
    return {badgeWidth, width - badgeWidth - gap - trailingRoom, width - 4};  // under its cap a title has the whole key but a hair
}

std::optional<QFont> FunctionKeyButton::fitting(Placement placement, const Room& room, int fromStep) const {
    const QString title = qs(key_.title);
    return firstFitting(titleFont(), [&](const QFontMetricsF& m) {
        const auto fitsIn = [&](qreal width) {
            if (placement == Placement::besideOneLine || placement == Placement::underOneLine)
                return advance(m, title) <= width;
            const auto lines = twoLinesOf(title, m);
            return lines && advance(m, (*lines)[0]) <= width && advance(m, (*lines)[1]) <= width;
        };
        switch (placement) {
        case Placement::besideOneLine:
        case Placement::besideTwoLines: return fitsIn(room.beside);
        case Placement::underOneLine:
        case Placement::underTwoLines: return fitsIn(room.under);
        }
        return false;
    }, fromStep);
}

qreal FunctionKeyButton::leastWidth() const {
    const QFontMetricsF metrics(shrunk(titleFont(), shrinkSteps));
    const QString title = qs(key_.title);
    qreal widest = advance(metrics, title);
    if (const auto lines = twoLinesOf(title, metrics))
        widest = std::min(widest, std::max(advance(metrics, (*lines)[0]), advance(metrics, (*lines)[1])));
    return std::max(widest, room(0).badge) + 4;  // the hair `room` keeps beside a title under its cap
}

int FunctionKeyButton::linesNeeded(qreal width) const {
    const Room r = room(width);
    if (fitting(Placement::besideOneLine, r)) return 1;
    if (fitting(Placement::besideTwoLines, r) || fitting(Placement::underOneLine, r)) return 2;
    // Under its cap in two lines takes a third line of height, given only where it shows it all.
    return fitting(Placement::underTwoLines, r) ? 3 : 2;
}

FunctionKeyButton::Geometry FunctionKeyButton::geometry() const {
    return geometryAt(width(), height(), sharedStep_, sharedUnder_ && lines_ >= 2);
}

void FunctionKeyButton::setShared(int step, bool under) {
    if (step == sharedStep_ && under == sharedUnder_) return;
    sharedStep_ = step;
    sharedUnder_ = under;
    update();
}

FunctionKeyButton::Geometry FunctionKeyButton::geometryAt(qreal width, qreal height, int fromStep, bool underCap) const {
    const Room r = room(width);
    const qreal badgeWidth = r.badge;
    const QString title = qs(key_.title);
    const qreal cap = capHeight();
    const bool rtl = isRightToLeft();

    Geometry g;
    // The cap beside the title's lines, the two centred as one group.
    const auto beside = [&](const QFont& font, QStringList lines) {
        const QFontMetricsF metrics(font);
        qreal titleWidth = 0;
        for (const QString& line : lines) titleWidth = std::max(titleWidth, advance(metrics, line));
        titleWidth = std::max<qreal>(0, std::min(titleWidth, r.beside));
        qreal x = (width - badgeWidth - gap - titleWidth) * 0.5;
        if (rtl) x = width - x - badgeWidth;
        g.badge = QRectF(x, (height - cap) * 0.5, badgeWidth, cap);
        const qreal titleHeight = metrics.height() * static_cast<qreal>(lines.size());
        const qreal titleX = rtl ? g.badge.left() - gap - titleWidth : g.badge.right() + gap;
        g.title = QRectF(titleX, (height - titleHeight) * 0.5, titleWidth, titleHeight);
        g.titleFont = font;
        for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, titleWidth);
        g.lines = lines;
        return g;
    };
    // The cap above the title's lines, all centred.
    const auto under = [&](const QFont& font, QStringList lines) {
        const QFontMetricsF metrics(font);
        qreal titleWidth = 0;
        for (const QString& line : lines) titleWidth = std::max(titleWidth, advance(metrics, line));
        titleWidth = std::max<qreal>(0, std::min(titleWidth, r.under));
        const qreal titleHeight = metrics.height() * static_cast<qreal>(lines.size());
        const qreal top = (height - cap - stackGap - titleHeight) * 0.5;
        g.badge = QRectF((width - badgeWidth) * 0.5, top, badgeWidth, cap);
        g.title = QRectF((width - titleWidth) * 0.5, top + cap + stackGap, titleWidth, titleHeight);
        g.titleFont = font;
        for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, titleWidth);
        g.lines = lines;
        return g;
    };

    const auto stepOf = [&](const QFont& font) {
        g.step = static_cast<int>(std::lround((1.0 - font.pointSizeF() / titleFont().pointSizeF()) / 0.04));
        return font;
    };
    if (!underCap)
        if (auto font = fitting(Placement::besideOneLine, r, fromStep)) return beside(stepOf(*font), {title});
    const QFont smallest = shrunk(titleFont(), shrinkSteps);
    g.step = shrinkSteps;
    g.whole = false;
    if (lines_ < 2) return beside(smallest, {title});
    g.whole = true;
    if (!underCap)
        if (auto font = fitting(Placement::besideTwoLines, r, fromStep))
            return beside(stepOf(*font), *twoLinesOf(title, QFontMetricsF(*font)));
    g.under = true;
    if (auto font = fitting(Placement::underOneLine, r, fromStep)) return under(stepOf(*font), {title});
    if (lines_ >= 3)
        if (auto font = fitting(Placement::underTwoLines, r, fromStep))
            return under(stepOf(*font), *twoLinesOf(title, QFontMetricsF(*font)));
    g.step = shrinkSteps;
    g.whole = false;
    return under(smallest, {title});
}

void FunctionKeyButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const bool enabled = isEnabled();
    painter.fillRect(rect(), isDown() ? withAlpha(accent(p), 0.25) : p.color(QPalette::Window));

    const Geometry g = geometry();
    QPainterPath badge;
    badge.addRoundedRect(g.badge, 4, 4);
    painter.fillPath(badge, enabled ? withAlpha(accent(p), 0.14) : withAlpha(faint(p), 0.4));

    // The cap is drawn whole, centred in its badge, and reads left to right in every language.
    painter.setFont(keyFont());
    painter.setPen(enabled ? accent(p) : faint(p));
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.drawText(g.badge, Qt::AlignCenter | Qt::TextSingleLine, key_.key);

    if (g.title.width() <= 0) return;
    painter.setFont(g.titleFont);
    painter.setPen(enabled ? p.color(QPalette::Active, QPalette::WindowText) : faint(p));
    painter.setLayoutDirection(layoutDirection());
    const qreal lineHeight = QFontMetricsF(g.titleFont).height();
    for (int i = 0; i < g.lines.size(); ++i)
        painter.drawText(QRectF(g.title.left(), g.title.top() + i * lineHeight, g.title.width(), lineHeight),
                         Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, g.lines[i]);
}

// ---- bar

// A key for each row of the table that has a function key, in the order of the keys, titled as
// the table says.
std::vector<FunctionKeyButton::Key> FunctionKeyBar::keys() {
    std::vector<FunctionKeyButton::Key> keys;
    for (const Command* row : Commands::withFunctionKeys())
        keys.push_back({QString::fromUtf8(row->functionKey.name()), Commands::barTitle(*row), Commands::barHelp(*row), row->id});
    return keys;
}

FunctionKeyBar::FunctionKeyBar(CommandActions& actions, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("functionKeyBar"));
    setAccessibleName(qs(L("Function keys")));
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 0);
    row->setSpacing(1);
    for (auto& key : keys()) {
        auto* button = new FunctionKeyButton(std::move(key), this);
        const Command& command = *Commands::find(button->key().command);
        connect(button, &QAbstractButton::clicked, actions.functionKeyAction(command.id, command.tag), &QAction::trigger);
        row->addWidget(button, 1);
        buttons_.push_back(button);
    }
    setFixedHeight(std::max(barHeight, buttons_.front()->sizeHint().height() + 1));
}

void FunctionKeyBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLines();
}

void FunctionKeyBar::fitLines() {
    // The keys share the width equally, less the one-point gaps between them; a key whose title
    // has a word wider than that share takes the width it needs, and the others share the rest.
    // Where even that cannot show every title, the keys stay equal and the longest are cut.
    const std::size_t count = buttons_.size();
    const qreal all = static_cast<qreal>(width()) - static_cast<qreal>(count - 1);
    std::vector<qreal> least(count);
    for (std::size_t i = 0; i < count; ++i) least[i] = std::ceil(buttons_[i]->leastWidth());
    std::vector<bool> widened(count, false);
    qreal share = std::floor(all / static_cast<qreal>(count));
    for (bool changed = true; changed;) {
        changed = false;
        qreal rest = all;
        std::size_t sharing = count;
        for (std::size_t i = 0; i < count; ++i)
            if (widened[i]) rest -= least[i], --sharing;
        share = sharing > 0 ? std::floor(rest / static_cast<qreal>(sharing)) : 0;
        for (std::size_t i = 0; i < count; ++i)
            if (!widened[i] && least[i] > share) widened[i] = changed = true;
    }
    if (share <= 0) {
        widened.assign(count, false);
        share = std::floor(all / static_cast<qreal>(count));
    }
    std::vector<qreal> widths(count);
    for (std::size_t i = 0; i < count; ++i) {
        widths[i] = widened[i] ? least[i] : share;
        buttons_[i]->setMinimumWidth(widened[i] ? static_cast<int>(least[i]) : 0);
    }
    int lines = 1;
    for (std::size_t i = 0; i < buttons_.size(); ++i) lines = std::max(lines, buttons_[i]->linesNeeded(widths[i]));
    const auto height = [this] { return static_cast<qreal>(buttons_.front()->sizeHint().height()); };
    const auto placeAt = [&](int count) {
        for (auto* button : buttons_) button->setLines(count);
    };
    placeAt(lines);
    // The titles side by side read as one row: all beside their caps, or all under them where one
    // has to stand there, never some of each.
    bool under = false;
    for (std::size_t i = 0; i < count && lines >= 2; ++i) under = under || buttons_[i]->geometryAt(widths[i], height(), 0, false).under;
    // Under its cap a title that read whole beside it may need two lines, and the bar a third.
    const auto cutUnder = [&] {
        for (std::size_t i = 0; i < count; ++i)
            if (!buttons_[i]->geometryAt(widths[i], height(), 0, true).whole && buttons_[i]->geometryAt(widths[i], height(), 0, false).whole)
                return true;
        return false;
    };
    if (under && lines == 2 && cutUnder()) {
        placeAt(3);
        if (cutUnder()) placeAt(2);
        else lines = 3;
    }
    if (lines != lines_) {
        lines_ = lines;
        setFixedHeight(std::max(barHeight, buttons_.front()->sizeHint().height() + 1));
    }
    // One size for all titles: the smallest a whole title needs.
    int step = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (const auto g = buttons_[i]->geometryAt(widths[i], height(), 0, under); g.whole) step = std::max(step, g.step);
    for (auto* button : buttons_) button->setShared(step, under);
}

void FunctionKeyBar::validate(const std::function<std::optional<bool>(const QString&)>& state) {
    for (auto* button : buttons_) {
        const auto enabled = state(button->key().command);
        if (enabled && *enabled != button->isEnabled()) button->setEnabled(*enabled);
    }
}

void FunctionKeyBar::paintEvent(QPaintEvent*) {
    // Showing through the gaps: the lines between the keys and along the top.
    QPainter(this).fillRect(rect(), palette().color(QPalette::Mid));
}

}  // namespace varomel::app
