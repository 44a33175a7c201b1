#include "app/kit/AlertDialog.h"

#include "app/kit/Dialogs.h"
#include "app/kit/OnScreen.h"
#include "app/kit/PlainText.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmapCache>
#include <QPushButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QStyle>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace varomel::app {

namespace {

QLabel* alertText(const std::string& text) {
    auto* label = plainLabel(Dialogs::inInterfaceDirection(text));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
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
    body_ = new QVBoxLayout(texts);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(8);
    message_ = alertText(message);
    QFont bold = message_->font();
    bold.setBold(true);
    message_->setFont(bold);
    informative_ = alertText(informative);
    body_->addWidget(message_);
    body_->addWidget(informative_);
    // Only once it has a parent: shown before, the label would open as a window of its own.
    informative_->setVisible(!informative.empty());
    grid->addWidget(texts, 0, 1);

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
    setMinimumWidth(420);
}

void AlertDialog::placeButtons(int columns) {
    if (!buttonGrid_ || columns == buttonColumns_) return;
    buttonColumns_ = columns;
    for (auto* b : buttons_) buttonGrid_->removeWidget(b);
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttonGrid_->addWidget(buttons_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
}

void AlertDialog::fitToTexts() {
    QLayout* grid = layout();
    grid->activate();
    const QSize room = OnScreen::room(this);
    auto least = [&] { return std::max(grid->totalMinimumSize().width(), 420); };
    auto tall = [&](int width) {
        return grid->hasHeightForWidth() ? grid->totalHeightForWidth(width) : grid->totalSizeHint().height();
    };
    int width = std::min(std::max(sizeHint().width(), least()), std::max(room.width(), least()));
    // On a short screen the texts take more of its width, and the buttons of a column two
    // columns, before anything is cut at the bottom.
    if (tall(width) > room.height()) width = std::max(width, std::min(room.width(), 2 * least()));
    if (tall(width) > room.height() && buttonGrid_) {
        placeButtons(2);
        grid->activate();
        width = std::max(width, least());
    }
    // As tall as its wrapped texts are at that width: no line cut, and no empty band either.
    setMinimumSize(least(), std::min(tall(width), room.height()));
    resize(width, std::min(tall(width), room.height()));
}

void AlertDialog::showEvent(QShowEvent* event) {
    // Sized before the dialog places itself over its window, which it does at its new size.
    fitToTexts();
    QDialog::showEvent(event);
}

bool AlertDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    // Something shown or hidden once the dialog is up (the box for the remaining conflicts, when
    // none may follow): it takes the height its texts and controls now need, no band left over.
    if (event->type() == QEvent::LayoutRequest && isVisible() && layout()->hasHeightForWidth()) {
        const int needed = std::min(layout()->totalHeightForWidth(width()), OnScreen::room(this).height());
        if (minimumHeight() != needed) setMinimumHeight(needed);
        if (height() != needed) resize(width(), needed);
    }
    return handled;
}

void AlertDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Made narrower, the texts wrap onto more lines: the dialog keeps the height they need.
    if (event->size().width() == event->oldSize().width() || !isVisible() || !layout()->hasHeightForWidth()) return;
    const int needed = std::min(layout()->totalHeightForWidth(width()), OnScreen::room(this).height());
    if (minimumHeight() != needed) setMinimumHeight(needed);
}

void AlertDialog::setWarningSign(bool shown) {
    // Hidden, the sign's column takes no room: the texts start at the dialog's margin.
    sign_->setVisible(shown);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->setHorizontalSpacing(shown ? 16 : 0);
}

bool AlertDialog::hasWarningSign() const { return !sign_->isHidden(); }

void AlertDialog::setTextMinimumWidth(int width) {
    message_->setMinimumWidth(width);
    informative_->setMinimumWidth(width);
}

void AlertDialog::setAccessory(QWidget* accessory) { body_->addWidget(accessory); }

QCheckBox* AlertDialog::suppressionBox(const std::string& title) {
    if (!suppression_) {
        suppression_ = new QCheckBox;
        body_->addWidget(suppression_);
    }
    suppression_->setText(QString::fromStdString(title));
    return suppression_;
}

QAbstractButton* AlertDialog::button(int index) const {
    return index >= 0 && index < buttonCount() ? buttons_[static_cast<std::size_t>(index)] : nullptr;
}

void AlertDialog::setFullTexts(const std::string& message, const std::string& informative) {
    for (const auto& [label, text] : {std::pair{message_, &message}, std::pair{informative_, &informative}}) {
        const QString full = QString::fromStdString(Dialogs::inInterfaceDirection(*text));
        label->setToolTip(full == label->text() ? QString() : literalToolTip(*text));
    }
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
QString AlertDialog::informativeText() const { return informative_->text(); }

}  // namespace varomel::app
