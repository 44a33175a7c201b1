#include "app/window/FunctionKeyBar.h"
#include "app/commands/Commands.h"

#include "app/commands/CommandRouter.h"
#include "core/localization/L10n.h"

#include <QHBoxLayout>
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
constexpr qreal capHeight = 15;
constexpr qreal trailingRoom = 8; // kept free beside the group

QString qs(const std::string& text) { return QString::fromStdString(text); }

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
    connect(this, &QAbstractButton::clicked, this, [this] { CommandRouter::instance().dispatch(key_.command); });
}

QFont FunctionKeyButton::titleFont() const { return font(); }

QFont FunctionKeyButton::keyFont() const {
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 10.0 / 11.0);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize FunctionKeyButton::sizeHint() const {
    const int text = QFontMetrics(titleFont()).height() + 6;
    return {0, std::max(buttonHeight, text)};
}

QSize FunctionKeyButton::minimumSizeHint() const { return sizeHint(); }

FunctionKeyButton::Geometry FunctionKeyButton::geometry() const {
    const QFontMetricsF keyMetrics(keyFont());
    const QFontMetricsF titleMetrics(titleFont());
    const qreal width = this->width();
    const qreal height = this->height();
    const qreal badgeWidth = std::ceil(keyMetrics.horizontalAdvance(key_.key)) + capPadding;
    const qreal room = width - badgeWidth - gap - trailingRoom;
    // A title a little too long for its key ("Nouveau dossier") is set up to a sixth smaller
    // before it is cut.
    QFont font = titleFont();
    for (int step = 1; step <= 4 && std::ceil(QFontMetricsF(font).horizontalAdvance(qs(key_.title))) > room; ++step) {
        font = titleFont();
        font.setPointSizeF(font.pointSizeF() * (1.0 - step * 0.04));
    }
    const qreal titleWidth =
        std::max<qreal>(0, std::min<qreal>(std::ceil(QFontMetricsF(font).horizontalAdvance(qs(key_.title))), room));
    qreal x = (width - badgeWidth - gap - titleWidth) * 0.5;
    if (isRightToLeft()) x = width - x - badgeWidth;
    Geometry g;
    g.badge = QRectF(x, (height - capHeight) * 0.5, badgeWidth, capHeight);
    g.titleFont = font;
    const qreal titleHeight = titleMetrics.height();
    const qreal titleX = isRightToLeft() ? g.badge.left() - gap - titleWidth : g.badge.right() + gap;
    g.title = QRectF(titleX, (height - titleHeight) * 0.5, titleWidth, titleHeight);
    return g;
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
    const QString title = QFontMetricsF(g.titleFont).elidedText(qs(key_.title), Qt::ElideRight, g.title.width());
    painter.drawText(g.title, Qt::AlignVCenter | Qt::AlignHCenter | Qt::TextSingleLine, title);
}

// ---- bar

// Each key is the function key the table gives its command.
std::vector<FunctionKeyButton::Key> FunctionKeyBar::keys() {
    auto key = [](QLatin1String command, std::string title, std::string toolTip) {
        return FunctionKeyButton::Key{QString::fromUtf8(Commands::find(command)->functionKey), std::move(title),
                                      std::move(toolTip), command};
    };
    return {
        key(Commands::showKeyboardShortcuts, L("Help"), L("Keyboard shortcuts")),
        key(Commands::viewFile, L("View||function key"), L("View the selected file")),
        key(Commands::editFile, L("Edit||function key"), L("Edit the selected file")),
        key(Commands::copyToOtherPane, L("Copy"), L("Copy the selection to the other pane")),
        key(Commands::moveToOtherPane, L("Move"), L("Move or rename the selection to the other pane")),
        key(Commands::newFolder, L("New Folder"), L("Create a folder in the active pane")),
        key(Commands::moveToTrash, L("Trash"), L("Move the selection to the Trash")),
        key(Commands::terminate, L("Quit"), L("Quit %@", "Varomel")),
    };
}

FunctionKeyBar::FunctionKeyBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("functionKeyBar"));
    setAccessibleName(qs(L("Function keys")));
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 1, 0, 0);
    row->setSpacing(1);
    for (auto& key : keys()) {
        auto* button = new FunctionKeyButton(std::move(key), this);
        row->addWidget(button, 1);
        buttons_.push_back(button);
    }
    setFixedHeight(std::max(barHeight, buttons_.front()->sizeHint().height() + 1));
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
