#include "app/jobs/ProgressPanel.h"

#include "app/kit/Dialogs.h"
#include "app/kit/ElidingLabel.h"
#include "app/kit/PlainText.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace varomel::app {

namespace {


// Both ends of a long path stay in sight; the whole text is the tooltip.
ElidingLabel* middleEliding(int maximumLines = 1) {
    auto* label = new ElidingLabel(Qt::ElideMiddle);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMaximumLines(maximumLines);
    label->setFullTextAsToolTip(true);
    return label;
}

ElidingLabel* eliding(QLabel* label) { return static_cast<ElidingLabel*>(label); }

// Escape is Cancel's key. It is taken from the panel's own key presses rather than set as the
// button's shortcut: a shortcut of a tool window that belongs to another window fires only while
// that other window is active, so it would never reach the panel the user has brought to the front.
class EscapeCancels : public QObject {
public:
    explicit EscapeCancels(ProgressPanel* panel) : QObject(panel), panel_(panel) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != panel_ || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
        panel_->cancelPressed();
        return true;
    }

private:
    ProgressPanel* panel_;
};

}  // namespace

ProgressPanel::ProgressPanel(const std::string& title, const std::string& detail, std::function<void()> onCancel,
                             QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), onCancel_(std::move(onCancel)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // A title bar, like a label, takes its direction from the first strong letter it meets: a
    // right-to-left title that begins with a quoted Latin name would run left to right.
    setWindowTitle(qs((DisplayText::interfaceIsRightToLeft() ? "\u200F" : "") + Dialogs::withoutIsolation(title)));
    setFixedWidth(460);
    setMinimumHeight(150);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 14, 16, 14);
    stack->setSpacing(6);

    auto* titleLabel = middleEliding();
    QFont bold = titleLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 13.0 / 11.0);
    titleLabel->setFont(bold);
    titleLabel->setFullText(qs(Dialogs::inInterfaceDirection(title)));
    titleLabel_ = titleLabel;

    auto* detailLabel = middleEliding(4);
    detailLabel->setForegroundRole(QPalette::PlaceholderText);
    detailLabel->setFullText(qs(Dialogs::inInterfaceDirection(detail)));
    detailLabel_ = detailLabel;

    bar_ = new QProgressBar;
    bar_->setTextVisible(false);
    bar_->setRange(0, 0);

    statusLabel_ = new QLabel(qs(L("Preparing…")));
    statusLabel_->setTextFormat(Qt::PlainText);

    auto* current = middleEliding();
    current->setForegroundRole(QPalette::PlaceholderText);
    currentLabel_ = current;

    cancelButton_ = new QPushButton(qs(L("Cancel")));
    cancelButton_->setFocusPolicy(Qt::NoFocus);
    installEventFilter(new EscapeCancels(this));
    connect(cancelButton_, &QPushButton::clicked, this, &ProgressPanel::cancelPressed);

    stack->addWidget(titleLabel_);
    stack->addWidget(detailLabel_);
    stack->addWidget(bar_);
    stack->addWidget(statusLabel_);
    stack->addWidget(currentLabel_);
    stack->addSpacing(4);  // with the stack's spacing, 10 after the current item
    stack->addWidget(cancelButton_, 0, Qt::AlignTrailing);
}

std::string ProgressPanel::statusText(const OperationProgress& progress) {
    if (progress.phase == OperationProgress::Phase::preparing) return L("Preparing…");
    std::string out = progress.totalItems
                          ? L("%lld of %lld items", static_cast<long long>(progress.completedItems),
                              static_cast<long long>(*progress.totalItems))
                          : L("%lld items", static_cast<long long>(progress.completedItems));
    if (progress.totalBytes && *progress.totalBytes >= 1)
        out += " — " + L("%@ of %@", DisplayText::byteCount(progress.completedBytes),
                         DisplayText::byteCount(*progress.totalBytes));
    return out;
}

void ProgressPanel::show(const OperationProgress& progress) {
    statusLabel_->setText(qs(statusText(progress)));
    // The bar counts in thousandths: a byte total can pass what an int holds.
    auto determinate = [this](std::int64_t done, std::int64_t total) {
        bar_->setRange(0, 1000);
        bar_->setValue(static_cast<int>(std::clamp<double>(1000.0 * double(done) / double(total), 0, 1000)));
    };
    if (progress.phase == OperationProgress::Phase::preparing) bar_->setRange(0, 0);
    else if (progress.totalBytes && *progress.totalBytes >= 1) determinate(progress.completedBytes, *progress.totalBytes);
    else if (progress.totalItems && *progress.totalItems >= 1) determinate(progress.completedItems, *progress.totalItems);
    else bar_->setRange(0, 0);
    eliding(currentLabel_)
        ->setFullText(progress.currentPath ? qs(DisplayText::displayPath(*progress.currentPath)) : QString());
}

QString ProgressPanel::titleText() const { return eliding(titleLabel_)->fullText(); }
QString ProgressPanel::detailText() const { return eliding(detailLabel_)->fullText(); }
QString ProgressPanel::currentText() const { return eliding(currentLabel_)->fullText(); }

void ProgressPanel::cancelPressed() {
    if (!cancelButton_->isEnabled()) return;
    cancelButton_->setEnabled(false);
    cancelButton_->setText(qs(L("Cancelling…")));
    if (onCancel_) onCancel_();
}

}  // namespace varomel::app
