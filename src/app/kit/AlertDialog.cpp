#include "app/kit/AlertDialog.h"

#include "app/kit/Dialogs.h"
#include "app/kit/OnScreen.h"
#include "app/kit/PlainText.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmapCache>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace varomel::app {

namespace {

QLabel* alertText(const std::string& text) {
    auto* label = plainLabel(Dialogs::inInterfaceDirection(text));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The paragraphs of a text, apart where an empty line stands between them.
std::vector<std::string> paragraphsOf(const std::string& text) {
    std::vector<std::string> paragraphs;
    for (std::size_t from = 0;;) {
        const std::size_t gap = text.find("\n\n", from);
        paragraphs.push_back(text.substr(from, gap == std::string::npos ? gap : gap - from));
        if (gap == std::string::npos) return paragraphs;
        from = gap + 2;
    }
}

// The warning sign of every alert. A standard icon is made anew on each request, and the pixmap
// cache keeps what each new icon draws under a key of its own, so a sign drawn for each alert
// stayed behind it; the sign is drawn once for each scale and kept under one key.
QPixmap warningSign(const QWidget* widget) {
    const qreal scale = qApp->devicePixelRatio();
    const QString key = QStringLiteral("varomel-alert-warning-%1").arg(scale);
    QPixmap sign;
    if (!QPixmapCache::find(key, &sign)) {
        sign = widget->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(48, 48), scale);
        QPixmapCache::insert(key, sign);
    }
    return sign;
}

// Beyond this many buttons a row grows wider than a screen allows; they stand in a column.
constexpr std::size_t buttonsInARow = 4;

// The texts scroll where the screen is too short for them, so that the buttons under them stay
// in view. It asks for the height its texts take at its width, and makes do with a few lines.
class TextScroll : public QScrollArea {
public:
    explicit TextScroll(QWidget* texts) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        setWidget(texts);
        setBackgroundRole(QPalette::Window);
        viewport()->setAutoFillBackground(false);
        texts->setAutoFillBackground(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    // The height the texts take at this width of the column, unscrolled.
    int wholeHeight(int width) const {
        const QWidget* texts = widget();
        const int at = std::max(width, texts->minimumSizeHint().width());
        return texts->hasHeightForWidth() ? texts->heightForWidth(at) : texts->sizeHint().height();
    }

    QSize sizeHint() const override {
        const int width = std::max(widget()->sizeHint().width(), widget()->minimumSizeHint().width());
        return {width, wholeHeight(this->width() > 0 && isVisible() ? this->width() : width)};
    }
    QSize minimumSizeHint() const override {
        const int lines = 4 * fontMetrics().lineSpacing();
        return {widget()->minimumSizeHint().width(), std::min(lines, wholeHeight(widget()->minimumSizeHint().width()))};
    }
};

}  // namespace

AlertDialog::AlertDialog(const std::string& message, const std::string& informative,
                         const std::vector<std::string>& buttons, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QApplication::applicationDisplayName());
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);

    sign_ = new QLabel;
    sign_->setPixmap(warningSign(this));
    sign_->setAlignment(Qt::AlignTop);
    grid->addWidget(sign_, 0, 0, 2, 1);

    auto* texts = new QWidget;
    auto* textColumn = new QVBoxLayout(texts);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(8);
    message_ = alertText(message);
    QFont bold = message_->font();
    bold.setBold(true);
    message_->setFont(bold);
    textColumn->addWidget(message_);
    // Each paragraph a label of its own, apart by the column's spacing rather than by an empty
    // line: on a short screen the texts take two lines less.
    for (const auto& paragraph : paragraphsOf(informative)) {
        paragraphs_.push_back(alertText(paragraph));
        textColumn->addWidget(paragraphs_.back());
    }
    textColumn->addStretch(1);
    // Only once it has a parent: shown before, the label would open as a window of its own.
    paragraphs_.front()->setVisible(!informative.empty());
    scroll_ = new TextScroll(texts);
    grid->addWidget(scroll_, 0, 1);
    // What stands under the texts (a field, options, the box for the remaining conflicts) never
    // scrolls away with them.
    auto* below = new QWidget;
    body_ = new QVBoxLayout(below);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(8);
    grid->addWidget(below, 1, 1);

    auto* row = new QWidget;
    QHBoxLayout* rowLayout = nullptr;
    if (buttons.size() > buttonsInARow) {
        buttonGrid_ = new QGridLayout(row);
        buttonGrid_->setContentsMargins(0, 8, 0, 0);
    } else {
        rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 8, 0, 0);
    }
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto* b = new QPushButton(QString::fromStdString(buttons[i]));
        b->setAutoDefault(false);
        if (i == 0) b->setDefault(true);
        const int answer = firstButton + static_cast<int>(i);
        connect(b, &QPushButton::clicked, this, [this, answer] { done(answer); });
        buttons_.push_back(b);
    }
    if (rowLayout) {
        // In a row the first (default) button stands at the trailing end, Cancel before it.
        rowLayout->addStretch(1);
        for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) rowLayout->addWidget(*it);
    } else {
        placeButtons(1);
    }
    grid->addWidget(row, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    below->hide();
    setMinimumWidth(420);
}

void AlertDialog::placeButtons(int columns) {
    if (!buttonGrid_ || columns == buttonColumns_) return;
    buttonColumns_ = columns;
    for (auto* b : buttons_) buttonGrid_->removeWidget(b);
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttonGrid_->addWidget(buttons_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    // At once, so that the dialog's layout measures the new arrangement, not the one before.
    buttonGrid_->activate();
}

int AlertDialog::neededHeight(int width, bool reserved) const {
    auto* grid = static_cast<QGridLayout*>(layout());
    const QMargins margins = grid->contentsMargins();
    int column = width - margins.left() - margins.right();
    if (!sign_->isHidden()) column -= sign_->sizeHint().width() + grid->horizontalSpacing();
    int texts = static_cast<const TextScroll*>(scroll_)->wholeHeight(column);
    if (reserved && !reserved_.empty()) {
        // Laid out as its own texts are: one under another, at the width of their column.
        const QWidget* own = static_cast<const QScrollArea*>(scroll_)->widget();
        const int at = std::max(column, own->minimumSizeHint().width());
        const int spacing = own->layout()->spacing();
        int longest = -spacing;
        for (std::size_t i = 0; i < reserved_.size(); ++i) {
            const std::unique_ptr<QLabel> label(alertText(reserved_[i]));
            label->setFont(i == 0 ? message_->font() : paragraphs_.front()->font());
            longest += label->heightForWidth(at) + spacing;
        }
        texts = std::max(texts, longest);
    }
    // The rest of the dialog at its least, and the texts whole at that width, with a few pixels
    // to spare: texts that fill their area to the pixel bring up its scroll bar, which narrows
    // them onto one more line.
    constexpr int spare = 4;
    return grid->totalMinimumSize().height() - scroll_->minimumSizeHint().height() + texts + spare;
}

QRect AlertDialog::withRoomAbove(QRect geometry) const {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (reserved_.empty() || !screen) return geometry;
    const int highest = OnScreen::highestTop(this);
    const int lowestBottom = screen->availableGeometry().bottom() - OnScreen::frameAround(this).bottom();
    const int bottom = highest + neededHeight(geometry.width(), true) - 1;
    if (geometry.bottom() < bottom) geometry.moveBottom(std::min(bottom, lowestBottom));
    return geometry;
}

int AlertDialog::leastWidth() const {
    return std::max(layout()->totalMinimumSize().width(), 420);
}

bool AlertDialog::compact(const QSize& room, int& width) {
    // The buttons of a column in one more column, where the width holds it and the dialog as wide
    // as they then need; else the texts take the screen's width; else the sign gives its column
    // to the texts.
    if (buttonGrid_ && buttonColumns_ < 4) {
        const int before = buttonColumns_;
        placeButtons(before + 1);
        layout()->activate();
        if (leastWidth() <= std::max(room.width(), 420)) {
            width = std::max(width, leastWidth());
            return true;
        }
        placeButtons(before);
        layout()->activate();
    }
    if (width < room.width()) {
        width = room.width();
        return true;
    }
    if (hasWarningSign()) {
        setWarningSign(false);
        layout()->activate();
        return true;
    }
    return false;
}

void AlertDialog::fitToTexts() {
    QLayout* grid = layout();
    grid->activate();
    const QSize room = OnScreen::room(this);
    int width = std::min(std::max(sizeHint().width(), leastWidth()), std::max(room.width(), leastWidth()));
    if (place_.geometry.isValid()) {
        // Following the question before, it takes that one's shape, so that its buttons stand
        // where they stood, never wider than the screen; only where its texts, once laid out,
        // turn out not to fit does it take a more compact one (the estimate of their height may
        // be a line more than they take).
        placeButtons(std::max(place_.buttonColumns, 1));
        setWarningSign(place_.sign);
        grid->activate();
        while (buttonColumns_ > 1 && leastWidth() > std::max(room.width(), 420)) {
            placeButtons(buttonColumns_ - 1);
            grid->activate();
        }
        width = std::min(std::max(place_.geometry.width(), leastWidth()), std::max(room.width(), leastWidth()));
    }
    // On a short screen the dialog takes a more compact shape, step by step, before its texts
    // have to scroll, or those of a longer question after it.
    while (neededHeight(width, true) > room.height() && compact(room, width)) {
    }
    // As tall as its wrapped texts are at that width, within the screen: no line cut, no empty
    // band, and the texts scroll only when the screen is shorter than they are.
    const int height = std::min(neededHeight(width), room.height());
    setMinimumSize(leastWidth(), std::min(grid->totalMinimumSize().height(), height));
    resize(width, height);
}

void AlertDialog::settle() {
    // Laid out, the texts may take more or less than their area: the estimate wraps them a little
    // otherwise than the labels do, a more compact shape wraps them onto fewer lines, or the
    // window manager's frame took some of the screen. The dialog takes the height they need as far
    // as the screen allows, with no empty band under them, and then a more compact shape while
    // some of them are still out of view.
    // It shrinks only on its own account, never where the person made it larger.
    bool mayShrink = std::exchange(mayShrink_, false);
    auto* area = static_cast<QScrollArea*>(scroll_);
    constexpr int spare = 4;
    for (int step = 0; step < 8; ++step) {
        layout()->activate();
        const int hidden = static_cast<const TextScroll*>(scroll_)->wholeHeight(area->viewport()->width()) -
                           area->viewport()->height();
        if (hidden <= 0) {
            if (mayShrink && -hidden > spare) takeHeight(std::max(minimumHeight(), height() + hidden + spare), 0);
            return;
        }
        const QSize room = OnScreen::room(this);
        if (height() < room.height()) {
            takeHeight(std::min(room.height(), height() + hidden + spare), height() + hidden);
            continue;
        }
        int width = this->width();
        if (!compact(room, width)) return;
        setMinimumWidth(std::min(leastWidth(), width));
        resize(width, height());
        mayShrink = true;
    }
}

void AlertDialog::takeHeight(int height, int enough) {
    if (!place_.geometry.isValid()) {
        if (height != this->height()) resize(width(), height);
        return;
    }
    // Following the question before, its bottom edge, and the buttons along it, stay where the
    // pointer left them: it grows and shrinks at the top, as far as the screen has room above,
    // without the few pixels to spare where only they would not fit there.
    const QRect now = geometry();
    const int above = now.bottom() + 1 - OnScreen::highestTop(this);
    height = std::max(std::min(height, std::max(above, enough)), std::min(height, enough));
    if (height == this->height()) return;
    const int top = std::max(OnScreen::highestTop(this), now.bottom() + 1 - height);
    setGeometry(QRect(now.left(), top, now.width(), height));
}

void AlertDialog::settleSoon(bool mayShrink) {
    mayShrink_ = mayShrink_ || mayShrink;
    if (settling_) return;
    settling_ = true;
    QPointer<AlertDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->settling_ = false;
        if (self->isVisible()) self->settle();
    });
}

void AlertDialog::setVisible(bool visible) {
    // Sized and placed before it is shown, while its window is not yet made: the window manager
    // learns one size and place, instead of a series of them that it answers in an order of its
    // own, after the dialog has acted on the ones in between (it stood where a passing answer left
    // it, its title bar above the screen, or in the shape of a size it had already left).
    if (visible && !isVisible()) {
        ensurePolished();
        fitToTexts();
        placeOverWindow();
        placedWithin_ = OnScreen::frameAround(this);
    }
    QDialog::setVisible(visible);
}

void AlertDialog::placeOverWindow() {
    adjustPosition(parentWidget());
    if (!place_.geometry.isValid()) {
        setGeometry(withRoomAbove(geometry()));
        return;
    }
    // As wide as the one before (see fitToTexts), as tall as its own texts need, and with its
    // bottom edge where that one's was: the buttons stand where they stood. Laid out, it takes the
    // height its texts turn out to need at that edge.
    const QSize room = OnScreen::room(this);
    // Where the one before had no room above it for a longer question (the person moved it up, or
    // it stood elsewhere), this one stands as low as such a question needs, once.
    const int width = this->width();
    QRect before = place_.geometry;
    before.setWidth(width);
    before = withRoomAbove(before);
    const int above = before.bottom() + 1 - OnScreen::highestTop(this);
    const int height = std::max(std::min({neededHeight(width), room.height(), above}), minimumHeight());
    const int top = std::max(OnScreen::highestTop(this), before.bottom() + 1 - height);
    // Wider than the one before (its texts in another language), it stays within the screen.
    int left = before.left();
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        const QMargins frame = OnScreen::frameAround(this);
        left = std::max(std::min(left, available.right() - frame.right() - width + 1), available.left() + frame.left());
    }
    setGeometry(QRect(QPoint(left, top), QSize(width, height)));
}

void AlertDialog::showEvent(QShowEvent* event) {
    // Its frame was taken to be like another window's; where its own, known once its window is
    // made, differs (or no window was there to learn from), it is sized and placed for that one.
    if (!event->spontaneous() && OnScreen::frameAround(this) != placedWithin_) {
        fitToTexts();
        placeOverWindow();
    }
    QDialog::showEvent(event);
    settleSoon(true);
}

bool AlertDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // Something shown or hidden once the dialog is up (the list of every problem, the box for
    // the remaining conflicts): it takes the height its texts and controls now turn out to need,
    // within the screen.
    if (event->type() == QEvent::LayoutRequest && isVisible()) settleSoon(true);
    return handled;
}

void AlertDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Made narrower, the texts wrap onto more lines; made shorter by the window manager's frame,
    // they have less room: the dialog grows to show them, or takes a more compact shape.
    if (isVisible()) settleSoon();
}

void AlertDialog::setWarningSign(bool shown) {
    // Hidden, the sign's column takes no room: the texts start at the dialog's margin.
    sign_->setVisible(shown);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->setHorizontalSpacing(shown ? 16 : 0);
}

bool AlertDialog::hasWarningSign() const { return !sign_->isHidden(); }

void AlertDialog::setTextMinimumWidth(int width) {
    message_->setMinimumWidth(width);
    for (auto* paragraph : paragraphs_) paragraph->setMinimumWidth(width);
}

void AlertDialog::reserveRoomFor(const std::string& message, const std::string& informative) {
    reserved_ = paragraphsOf(informative);
    reserved_.insert(reserved_.begin(), message);
}

void AlertDialog::setAccessory(QWidget* accessory) {
    body_->addWidget(accessory);
    body_->parentWidget()->show();
}

QCheckBox* AlertDialog::suppressionBox(const std::string& title) {
    if (!suppression_) {
        suppression_ = new QCheckBox;
        // Out of sight where it means nothing (no conflict follows), it keeps its room: the
        // buttons under it stand where they stood for the conflict before.
        QSizePolicy policy = suppression_->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        suppression_->setSizePolicy(policy);
        body_->addWidget(suppression_);
        body_->parentWidget()->show();
    }
    suppression_->setText(QString::fromStdString(title));
    return suppression_;
}

QAbstractButton* AlertDialog::button(int index) const {
    return index >= 0 && index < buttonCount() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void AlertDialog::setFullTexts(const std::string& message, const std::string& informative) {
    const QString fullMessage = QString::fromStdString(Dialogs::inInterfaceDirection(message));
    message_->setToolTip(fullMessage == message_->text() ? QString() : literalToolTip(message));
    // Compared paragraph by paragraph, as the labels show them.
    QStringList full;
    for (const auto& paragraph : paragraphsOf(informative))
        full << QString::fromStdString(Dialogs::inInterfaceDirection(paragraph));
    const QString tip = full.join(QStringLiteral("\n\n")) == informativeText() ? QString() : literalToolTip(informative);
    for (auto* paragraph : paragraphs_) paragraph->setToolTip(tip);
}

QString AlertDialog::literalToolTip(const std::string& text) {
    // A tip is laid out as rich text when it looks like markup; it is always made so here, with
    // the text escaped, so that "<b>x</b>" shows as typed.
    constexpr int longestUnbroken = 40;
    const QString whole = QString::fromStdString(text);
    QString breakable;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
    int run = 0;
    for (qsizetype from = 0, to = graphemes.toNextBoundary(); to != -1; from = to, to = graphemes.toNextBoundary()) {
        const QString cluster = whole.mid(from, to - from);
        run = cluster.front().isSpace() ? 0 : run + 1;
        if (run > longestUnbroken) {
            breakable += QChar(0x200B);
            run = 1;
        }
        breakable += cluster;
    }
    return QStringLiteral("<qt><p style=\"white-space:pre-wrap\">") + breakable.toHtmlEscaped() + QStringLiteral("</p></qt>");
}

QString AlertDialog::message() const { return message_->text(); }
QString AlertDialog::informativeText() const {
    QStringList texts;
    for (const auto* paragraph : paragraphs_) texts << paragraph->text();
    return texts.join(QStringLiteral("\n\n"));
}

}  // namespace varomel::app
