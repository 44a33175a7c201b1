/*
 * Builds and paints the strip above a pane's list, and passes clicks out through std::function
 * callbacks, each tested first because it may be unset. PathBar::setPath splits a folder into
 * cumulative targets and rebuilds one button per target; relayout then positions them by hand,
 * since the bar has no QLayout. The targets_, buttons_ and separators_ vectors share one index, so
 * they must grow and shrink together. A click on a path button travels through PathBar::onNavigate
 * to PaneHeaderView::onNavigate, whose owner decides what to load; the bar itself changes when
 * setPath is called.
 */
#include "app/pane/PaneHeaderView.h"

#include "app/kit/PlainText.h"
#include "app/platform/FileIcons.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace varomel::app {

namespace {


// A five-pointed star, filled or outlined, in `color`.
QIcon starIcon(bool filled, const QColor& color) {
    return FileIcons::drawn([&](QPainter& p) {
        QPolygonF star;
        // Ten vertices, 36 degrees apart, alternate between outer radius 7 and inner radius 3. As
        // y grows downwards, -90 degrees puts k = 0 at the top tip (8, 1.5), and k = 5 is the
        // lower notch at (8, 11.5).
        for (int k = 0; k < 10; ++k) {
            double radius = k % 2 == 0 ? 7.0 : 3.0;
            double angle = -M_PI / 2 + k * M_PI / 5;
            star << QPointF(8 + radius * std::cos(angle), 8.5 + radius * std::sin(angle));
        }
        p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
        p.drawPolygon(star);
    });
}

QIcon chevronIcon(const QColor& color) {
    return FileIcons::drawn([&](QPainter& p) {
        p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4, 6), QPointF(8, 10), QPointF(12, 6)}));
    });
}

QColor secondaryColor(const QWidget* widget) { return widget->palette().color(QPalette::PlaceholderText); }

QToolButton* iconButton(QWidget* parent, const QString& label) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // Without this a click would take keyboard focus from the widget that has it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(18, 18);
    button->setIconSize(QSize(14, 14));
    button->setToolTip(label);
    button->setAccessibleName(label);
    return button;
}

}  // namespace

// ---- PathBar

PathBar::PathBar(QWidget* parent) : QWidget(parent) {
    setAccessibleName(qs(L("Path")));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ellipsis_ = new QToolButton(this);
    ellipsis_->setText(QStringLiteral("…"));
    ellipsis_->setAutoRaise(true);
    ellipsis_->setFocusPolicy(Qt::NoFocus);
    ellipsis_->hide();
}

void PathBar::setPath(const Path& folder) {
    path_ = folder;
    for (auto* b : buttons_) delete b;
    for (auto* s : separators_) delete s;
    buttons_.clear();
    separators_.clear();
    targets_.clear();

    // "/home/ann/" yields the targets "/", "/home" and "/home/ann".
    Path walked;
    for (const auto& component : folder) {
        if (component.empty()) continue;  // a trailing "/"
        walked /= component;
        targets_.push_back(walked);
    }
    const bool rtl = QGuiApplication::layoutDirection() == Qt::RightToLeft;
    for (size_t k = 0; k < targets_.size(); ++k) {
        // The root has an empty filename, so the first button shows its whole path instead.
        const std::string name = k > 0 ? targets_[k].filename().native() : targets_[k].native();
        auto* button = new QToolButton(this);
        // Qt reads a single "&" in button text as a mnemonic marker, so "R&D" is stored as "R&&D";
        // titles() reverses this.
        button->setText(qs(DisplayText::visibleName(name)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The lambda needs its own copy, because targets_ is cleared by the next setPath.
        Path target = targets_[k];
        connect(button, &QToolButton::clicked, this, [this, target] {
            if (onNavigate) onNavigate(target);
        });
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        button->show();
        buttons_.push_back(button);
        if (k + 1 < targets_.size() && k > 0) {  // "/" needs none after it
            auto* separator = new QLabel(rtl ? QStringLiteral("‹") : QStringLiteral("›"), this);
            separator->setForegroundRole(QPalette::PlaceholderText);
            separator->show();
            separators_.push_back(separator);
        } else {
            // The null entry keeps separators_ aligned with buttons_. For "/", "home", "ann" only
            // index 1 gets a real separator, so users of the vector must test for null.
            separators_.push_back(nullptr);
        }
    }
    // The size hint has changed, so the parent layout is told. Calling relayout directly is still
    // needed, as no resize event comes when the bar keeps its size.
    updateGeometry();
    relayout();
}

QStringList PathBar::titles() const {
    QStringList out;
    for (auto* b : buttons_) out << b->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    return out;
}

QToolButton* PathBar::button(int index) const {
    return index >= 0 && index < int(buttons_.size()) ? buttons_[size_t(index)] : nullptr;
}

// Styles the buttons that exist at the time of the call; those made by a later setPath start with
// the inherited look until this runs again. Bold text changes the width hints, hence the relayout.
void PathBar::setEmphasized(bool emphasized) {
    QFont f = font();
    f.setBold(emphasized);
    QPalette palette = this->palette();
    QColor text = QGuiApplication::palette().color(QPalette::ButtonText);
    text.setAlphaF(emphasized ? 1.0 : 0.7);
    palette.setColor(QPalette::ButtonText, text);
    for (auto* b : buttons_) {
        b->setFont(f);
        b->setPalette(palette);
    }
    relayout();
}

QSize PathBar::sizeHint() const {
    int width = 0, height = 18;
    for (size_t k = 0; k < buttons_.size(); ++k) {
        width += buttons_[k]->sizeHint().width();
        height = std::max(height, buttons_[k]->sizeHint().height());
        if (separators_[k]) width += separators_[k]->sizeHint().width();
    }
    return {width, height};
}

QSize PathBar::minimumSizeHint() const { return {ellipsis_->sizeHint().width() * 2, sizeHint().height()}; }

void PathBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

// Lays the components out from the leading edge; when they do not fit, the leading components are
// hidden behind "…" until the rest fits (the current folder always shows).
void PathBar::relayout() {
    const int available = width();
    const int h = height();
    std::vector<int> widths;
    int total = 0;
    for (size_t k = 0; k < buttons_.size(); ++k) {
        int w = buttons_[k]->sizeHint().width() + (separators_[k] ? separators_[k]->sizeHint().width() : 0);
        widths.push_back(w);
        total += w;
    }
    // With widths 20, 60, 80, 50, an ellipsis of 20 and 150 available, the total goes 210, 190,
    // 130. Dropping stops there because 130 + 20 fits, leaving first = 2. The ellipsis counts only
    // once something is hidden, and the last button is never dropped.
    size_t first = 0;
    const int ellipsisWidth = ellipsis_->sizeHint().width();
    while (first + 1 < buttons_.size() && total + (first > 0 ? ellipsisWidth : 0) > available) total -= widths[first++];
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0;
    // x is the distance used from the leading edge, mirrored for right-to-left: with 200
    // available, x = 30 and width 50, left is 120.
    auto place = [&](QWidget* w, int width) {
        int left = rtl ? available - x - width : x;
        w->setGeometry(left, (h - w->sizeHint().height()) / 2, width, w->sizeHint().height());
        x += width;
    };
    ellipsis_->setVisible(first > 0);
    if (first > 0) place(ellipsis_, ellipsisWidth);
    for (size_t k = 0; k < buttons_.size(); ++k) {
        bool shown = k >= first;
        buttons_[k]->setVisible(shown);
        if (separators_[k]) separators_[k]->setVisible(shown);
        if (!shown) continue;
        // The clamp matters when the last button alone is still too wide: it is cut to the space
        // left, never below zero.
        int bw = std::min(buttons_[k]->sizeHint().width(), std::max(0, available - x));
        place(buttons_[k], bw);
        if (separators_[k]) place(separators_[k], separators_[k]->sizeHint().width());
    }
}

// ---- Spinner

Spinner::Spinner(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(14, 14);
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make one turn in 960 ms.
        angle_ = (angle_ + 30) % 360;
        update();
    });
    setVisible(false);
    QSizePolicy policy = sizePolicy();
    // The layout keeps the spinner's space while it is hidden, so its neighbours do not shift when
    // a load starts or stops.
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
}

void Spinner::start() {
    timer_->start();
    show();
}

void Spinner::stop() {
    timer_->stop();
    hide();
}

bool Spinner::isSpinning() const { return timer_->isActive(); }

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = palette().color(QPalette::WindowText);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    // drawArc counts in sixteenths of a degree, counter-clockwise, so the negated start makes a
    // growing angle_ turn clockwise. The inset of 2 keeps the thick pen inside the widget.
    p.drawArc(QRectF(2, 2, 10, 10), -angle_ * 16, 270 * 16);
}

// ---- PaneHeaderView

PaneHeaderView::PaneHeaderView(QWidget* parent) : QWidget(parent) {
    setFixedHeight(24);
    setAutoFillBackground(false);

    favoritesButton_ = iconButton(this, qs(L("Favorites")));
    connect(favoritesButton_, &QToolButton::clicked, this, [this] {
        if (onFavorites) onFavorites(favoritesButton_);
    });
    pathBar_ = new PathBar(this);
    // Ignored makes the row disregard the path's width hints, so a long path folds behind the
    // ellipsis instead of widening the pane.
    pathBar_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    pathBar_->onNavigate = [this](const Path& url) {
        if (onNavigate) onNavigate(url);
    };
    spinner_ = new Spinner(this);
    filterField_ = new QLineEdit(this);
    filterField_->setPlaceholderText(qs(L("Filter")));
    filterField_->setAccessibleName(qs(L("Filter items in this pane")));
    filterField_->setClearButtonEnabled(true);
    filterField_->setFixedWidth(130);
    QFont small = filterField_->font();
    // A font sized in pixels reports a point size of -1 and is left as it is.
    if (small.pointSizeF() > 0) small.setPointSizeF(small.pointSizeF() - 1);
    filterField_->setFont(small);
    recentsButton_ = iconButton(this, qs(L("Recent Locations")));
    recentsButton_->setIcon(chevronIcon(secondaryColor(this)));
    connect(recentsButton_, &QToolButton::clicked, this, [this] {
        if (onRecents) onRecents(recentsButton_);
    });

    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 leaves room for the line paintEvent draws there.
    row->setContentsMargins(6, 0, 6, 1);
    row->setSpacing(0);
    row->addWidget(favoritesButton_);
    row->addSpacing(2);
    row->addWidget(pathBar_, 1);
    row->addSpacing(6);
    row->addWidget(spinner_);
    row->addSpacing(6);
    row->addWidget(filterField_);
    row->addSpacing(4);
    row->addWidget(recentsButton_);

    // Must follow the creation of the children, which both setters use; the star button has no
    // icon until this call.
    setFavorite(false);
    setActive(false);
}

void PaneHeaderView::setActive(bool active) {
    isActive_ = active;
    pathBar_->setEmphasized(active);
    update();
}

void PaneHeaderView::setFavorite(bool isFavorite) {
    isFavorite_ = isFavorite;
    favoritesButton_->setIcon(isFavorite ? starIcon(true, QColor(0xF5, 0xC2, 0x11)) : starIcon(false, secondaryColor(this)));
}

void PaneHeaderView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    QColor accent = palette().color(QPalette::Highlight);
    if (isActive_) {
        QColor tint = accent;
        tint.setAlphaF(0.22);
        // The tint is only 22% opaque and automatic background filling is off, so a solid base has
        // to go down first.
        p.fillRect(r, palette().color(QPalette::Window));
        p.fillRect(r, tint);
        p.fillRect(QRect(0, 0, r.width(), 2), accent);
    } else {
        p.fillRect(r, palette().color(QPalette::Window));
    }
    p.fillRect(QRect(0, r.height() - 1, r.width(), 1), palette().color(QPalette::Mid));
}

void PaneHeaderView::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps the press from travelling on to the parent widget. onClick fires on the
    // press, not the release.
    event->accept();
    if (onClick) onClick();
}

// Qt delivers the second press of a double click here, so onClick has already run once, for the
// first press, and does not run again.
void PaneHeaderView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (onDoubleClick) onDoubleClick();
}

}  // namespace varomel::app
