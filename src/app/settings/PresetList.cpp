#include "app/settings/PresetList.h"

#include "app/kit/ElidingLabel.h"
#include "app/kit/PlainText.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace varomel::app {

namespace PresetEdits {

std::string trimmedName(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace PresetEdits

namespace {


// A name as names are shown everywhere: a direction override or a line break in it shows as its
// code instead of turning the text around. A name typed over takes what the field shows.
QString shownName(const std::string& name) { return qs(DisplayText::visibleName(name)); }

// One line, shortened in the middle to the width it gets; the whole text is the tooltip.
ElidingLabel* elidedLabel(QWidget* parent) {
    auto* label = new ElidingLabel(Qt::ElideMiddle, parent);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setFullTextAsToolTip(true);
    // A label aligns by its text's own direction; a left-to-right template or path would stand at
    // the far side of a right-to-left row.
    if (QGuiApplication::isRightToLeft()) label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    return label;
}

QToolButton* iconButton(const char* themeIcon, QStyle::StandardPixmap fallback, const std::string& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeIcon));
    button->setIcon(icon.isNull() ? parent->style()->standardIcon(fallback) : icon);
    button->setToolTip(qs(tip));
    button->setAccessibleName(qs(tip));
    return button;
}

}  // namespace

PresetList::PresetList(const std::string& emptyText, QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    empty_ = new QLabel(qs(emptyText), this);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    layout_->addWidget(empty_);
    rebuild();
}

void PresetList::setRows(const std::vector<PresetRow>& rows) {
    bool sameShape = rows.size() == rows_.size() &&
                     std::equal(rows.begin(), rows.end(), rows_.begin(),
                                [](const PresetRow& a, const PresetRow& b) { return a.id == b.id; });
    if (sameShape && rows == rows_) return;
    rows_ = rows;
    if (!sameShape) {
        rebuild();
        return;
    }
    auto fields = rowsBox_->findChildren<QLineEdit*>(QStringLiteral("presetName"), Qt::FindDirectChildrenOnly);
    auto details = rowsBox_->findChildren<QLabel*>(QStringLiteral("presetDetail"), Qt::FindDirectChildrenOnly);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // The field being typed in keeps what is typed; it shows the stored name when left.
        if (!fields[static_cast<int>(i)]->hasFocus()) fields[static_cast<int>(i)]->setText(shownName(rows_[i].name));
        static_cast<ElidingLabel*>(details[static_cast<int>(i)])->setFullText(qs(rows_[i].detail));
    }
}

void PresetList::rebuild() {
    // A row's own button may be what asked for this; its widgets go once its signal returns.
    if (rowsBox_) {
        rowsBox_->hide();
        rowsBox_->deleteLater();
        rowsBox_ = nullptr;
    }
    empty_->setVisible(rows_.empty());
    if (rows_.empty()) return;

    rowsBox_ = new QWidget(this);
    auto* column = new QVBoxLayout(rowsBox_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const int count = static_cast<int>(rows_.size());
    for (int index = 0; index < count; ++index) {
        const auto& row = rows_[static_cast<std::size_t>(index)];
        auto* line = new QHBoxLayout();
        line->setSpacing(2);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* name = new QLineEdit(shownName(row.name), rowsBox_);
        name->setObjectName(QStringLiteral("presetName"));
        name->setAccessibleName(qs(L("Name")));
        auto* detail = elidedLabel(rowsBox_);
        detail->setObjectName(QStringLiteral("presetDetail"));
        detail->setForegroundRole(QPalette::PlaceholderText);
        QFont small = detail->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        detail->setFont(small);
        detail->setFullText(qs(row.detail));
        texts->addWidget(name);
        texts->addWidget(detail);
        line->addLayout(texts, 1);

        auto* up = iconButton("go-up", QStyle::SP_ArrowUp, L("Move up"), rowsBox_);
        up->setObjectName(QStringLiteral("moveUp"));
        up->setEnabled(index > 0);
        auto* down = iconButton("go-down", QStyle::SP_ArrowDown, L("Move down"), rowsBox_);
        down->setObjectName(QStringLiteral("moveDown"));
        down->setEnabled(index < count - 1);
        auto* remove = iconButton("user-trash", QStyle::SP_TrashIcon, L("Delete this preset (no files are touched)"), rowsBox_);
        remove->setObjectName(QStringLiteral("deletePreset"));
        line->addWidget(up, 0, Qt::AlignVCenter);
        line->addWidget(down, 0, Qt::AlignVCenter);
        line->addWidget(remove, 0, Qt::AlignVCenter);
        column->addLayout(line);

        connect(name, &QLineEdit::textEdited, this, [this, index](const QString& text) { Q_EMIT nameEdited(index, text); });
        connect(name, &QLineEdit::editingFinished, this, [this, index, name] {
            if (index < static_cast<int>(rows_.size())) name->setText(shownName(rows_[static_cast<std::size_t>(index)].name));
        });
        connect(up, &QToolButton::clicked, this, [this, index] { Q_EMIT moveRequested(index, -1); });
        connect(down, &QToolButton::clicked, this, [this, index] { Q_EMIT moveRequested(index, +1); });
        connect(remove, &QToolButton::clicked, this, [this, index] { Q_EMIT deleteRequested(index); });
    }
    layout_->addWidget(rowsBox_);
}

}  // namespace varomel::app
