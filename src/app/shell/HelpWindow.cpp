/*
 * Builds the Keyboard Shortcuts window: a searchable list of shortcuts grouped in sections, with
 * the keys drawn as caps. Typing, the clear button and Escape all change the query in the model,
 * and the model's change signal makes the view rebuild its list from the sections ShortcutGuide
 * lets through. The key column has one width across the sections, so a rebuild first creates the
 * rows, then measures their keys, and only then breaks the keys into lines. The model and the view
 * are kept between showings, so the query outlives a close.
 */
#include "app/shell/HelpWindow.h"

#include "app/kit/KeyText.h"
#include "app/kit/OnScreen.h"
#include "app/kit/PlainText.h"
#include "app/kit/RoundedBox.h"

#include "app/commands/ShortcutGuide.h"
#include "core/localization/L10n.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace varomel::app {

namespace {


// The least width of the key column in pixels; refresh() widens it when a single key with its
// slash needs more.
constexpr int kKeyColumnWidth = 150;
// Used between a key and its slash, between units on a line and between lines. arrange() adds it
// to its running width, so that sum and the layouts must use the same value.
constexpr int kKeySpacing = 4;

QLabel* slashLabel(QWidget* parent) {
    auto* slash = plainLabel("/", parent);
    slash->setForegroundRole(QPalette::PlaceholderText);
    return slash;
}

// The keys of one row. Each key but the last is followed by its "/", and stays with it on one
// line; when the keys do not fit the column's width, they go on over more lines, never cut.
class KeysView : public QWidget {
public:
    // Each unit gets its final size here, from its own layout's hint, because widestUnit() and
    // arrange() read the units' widths before the window has laid anything out.
    KeysView(const std::vector<std::string>& keys, QWidget* parent) : QWidget(parent) {
        for (size_t i = 0; i < keys.size(); ++i) {
            auto* unit = new QWidget(this);
            auto* row = new QHBoxLayout(unit);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(kKeySpacing);
            row->addWidget(new KeyCap(KeyText::shown(keys[i]), unit));
            if (i + 1 < keys.size()) row->addWidget(slashLabel(unit));
            unit->setFixedSize(row->sizeHint());
            units_.push_back(unit);
        }
    }

    int widestUnit() const {
        int widest = 0;
        for (auto* unit : units_) widest = std::max(widest, unit->width());
        return widest;
    }

    // Lays the keys out in lines no wider than `width` (at least the widest unit).
    void arrange(int width) {
        setFixedWidth(width);
        // The layout is installed on the widget here, so arrange() may run only once per view: Qt
        // refuses a second layout on a widget that already has one.
        auto* lines = new QVBoxLayout(this);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(kKeySpacing);
        QHBoxLayout* line = nullptr;
        int used = 0;
        for (auto* unit : units_) {
            // With a width of 150 and units of 60, 50 and 40, the second ends at 60 + 4 + 50 = 114
            // and stays; the third would end at 158, so it opens a new line and the count restarts
            // at 40.
            int needed = line ? used + kKeySpacing + unit->width() : unit->width();
            if (!line || needed > width) {
                line = new QHBoxLayout();
                line->setSpacing(kKeySpacing);
                lines->addLayout(line);
                needed = unit->width();
            }
            line->addWidget(unit);
            used = needed;
        }
        // The stretch takes the spare width and so keeps the keys packed at the leading side. The
        // cast holds because the loop above adds nothing but QHBoxLayouts to lines.
        for (int i = 0; i < lines->count(); ++i) static_cast<QHBoxLayout*>(lines->itemAt(i)->layout())->addStretch(1);
    }

private:
    std::vector<QWidget*> units_;
};

// Appends the key views to keyViews without arranging them, since the column width is known only
// once the rows of every section exist. The caller must then call arrange() on each.
QWidget* sectionView(const ShortcutSection& section, QWidget* parent, std::vector<KeysView*>& keyViews) {
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto* title = plainLabel(section.title, w);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    col->addWidget(title);

    auto* box = new RoundedBox(8, w);
    box->setObjectName(QStringLiteral("sectionBox"));
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (size_t i = 0; i < section.shortcuts.size(); ++i) {
        const auto& shortcut = section.shortcuts[i];
        if (i > 0) {
            auto* line = new QFrame(box);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Plain);
            line->setForegroundRole(QPalette::Mid);
            // A spacing, not a margin: a box layout mirrors its items under right to left but
            // not its margins, and the inset belongs on the leading side.
            auto* inset = new QHBoxLayout();
            inset->setContentsMargins(0, 0, 0, 0);
            inset->addSpacing(10);
            inset->addWidget(line);
            rows->addLayout(inset);
        }
        auto* row = new QHBoxLayout();
        row->setContentsMargins(10, 5, 10, 5);
        row->setSpacing(12);
        auto* keys = new KeysView(shortcut.keys, box);
        keyViews.push_back(keys);
        row->addWidget(keys, 0, Qt::AlignTop);
        auto* action = plainLabel(shortcut.action, box);
        action->setWordWrap(true);
        row->addWidget(action, 1);
        rows->addLayout(row);
    }
    col->addWidget(box);
    return w;
}

}  // namespace

KeyCap::KeyCap(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setWeight(QFont::Medium);
    // The smaller font has to be set before sizeHint() is called below, because the hint measures
    // the text in the widget's current font.
    setFont(f);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Whatever a layout offers, a cap keeps the room its text needs.
    setMinimumSize(sizeHint());
}

// The padding and border count on both sides: a text 30 wide and 14 high gives a cap of 30 + 2 *
// (5 + 1) = 42 by 14 + 2 * (1 + 1) = 18.
QSize KeyCap::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_) + 2 * (kPaddingX + kBorder), metrics.height() + 2 * (kPaddingY + kBorder)};
}

QSize KeyCap::minimumSizeHint() const { return sizeHint(); }

void KeyCap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Mid), kBorder));
    p.setBrush(palette().color(QPalette::Window));
    // The half-pixel inset puts the middle of the one-pixel pen on pixel centres, so the outline
    // is sharp and none of it falls outside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // A key reads left to right in every interface direction: under right to left, "Ctrl+["
    // would otherwise come out as "]+Ctrl".
    p.setLayoutDirection(Qt::LeftToRight);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextForceLeftToRight, text_);
}

// Setting the same text again emits nothing and so costs no rebuild. The new text is stored before
// the signal goes out, because refresh() reads it back from the model.
void ShortcutsModel::setQuery(const QString& query) {
    if (query == query_) return;
    query_ = query;
    Q_EMIT queryChanged(query_);
}

// The view keeps only a plain pointer to the model, which must outlive it.
ShortcutsView::ShortcutsView(ShortcutsModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setMinimumSize(460, 320);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new RoundedBox(7, this);
    bar->setObjectName(QStringLiteral("searchBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(10, 6, 10, 6);
    barRow->setSpacing(6);
    QIcon find = QIcon::fromTheme(QStringLiteral("edit-find"));
    if (!find.isNull()) {
        auto* glass = new QLabel(bar);
        glass->setPixmap(find.pixmap(16, 16));
        barRow->addWidget(glass);
    }
    search_ = new QLineEdit(bar);
    search_->setFrame(false);
    search_->setPlaceholderText(qs(L("Search shortcuts")));
    // The model may already hold a query when the view is made; the field has to start with it, as
    // refresh() filters by it at the end.
    search_->setText(model_->query());
    barRow->addWidget(search_, 1);
    clear_ = new QToolButton(bar);
    clear_->setAutoRaise(true);
    clear_->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    clear_->setToolTip(qs(L("Clear the search")));
    barRow->addWidget(clear_);
    auto* barHolder = new QHBoxLayout();
    barHolder->setContentsMargins(12, 12, 12, 12);
    barHolder->addWidget(bar);
    col->addLayout(barHolder);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    col->addWidget(divider);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the rows at the same width when the search shortens the
    // list.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    col->addWidget(scroll_, 1);
    empty_ = plainLabel({}, this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setWordWrap(true);
    // Shares the place of the scroll area: refresh() hides one of the two, and a hidden widget
    // takes no room in the layout.
    col->addWidget(empty_, 1);

    // textEdited reports only the user's own edits, not setText(), so a text written into the
    // field from the model does not come back as a new query.
    connect(search_, &QLineEdit::textEdited, model_, &ShortcutsModel::setQuery);
    connect(clear_, &QToolButton::clicked, model_, [this] { model_->setQuery(QString()); });
    connect(model_, &ShortcutsModel::queryChanged, this, [this](const QString& text) {
        // While the user types, the field already holds this text; setting it again would throw
        // the cursor to the end.
        if (search_->text() != text) search_->setText(text);
        refresh();
    });
    refresh();
}

// Asks isHidden() because isVisible() would also be false while the window itself is not shown.
bool ShortcutsView::clearButtonVisible() const { return !clear_->isHidden(); }

void ShortcutsView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        if (!model_->query().isEmpty()) model_->setQuery(QString());
        else if (isWindow()) close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ShortcutsView::refresh() {
    const QString query = model_->query();
    clear_->setVisible(!query.isEmpty());  // untrimmed on purpose: spaces are something to clear
    auto sections = ShortcutGuide::filtered(query.toStdString());
    if (sections.empty()) {
        empty_->setText(qs(L("No shortcuts match “%@”.", query.toStdString())));
        empty_->show();
        scroll_->hide();
        // The hidden scroll area keeps its old rows, so the count is set to -1 here to tell this
        // state from a list on show.
        shownRows_ = -1;
        return;
    }
    empty_->hide();
    scroll_->show();
    auto* content = new QWidget();
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(18);
    shownRows_ = 0;
    std::vector<KeysView*> keyViews;
    for (const auto& section : sections) {
        stack->addWidget(sectionView(section, content, keyViews));
        shownRows_ += static_cast<int>(section.shortcuts.size());
    }
    // One key column for all rows, wide enough for the widest key of this language.
    int column = kKeyColumnWidth;
    // If the widest units of the rows are 120 and 180, the column becomes 180; if none exceeds
    // 150, it stays at 150. Measuring must finish before the first arrange().
    for (auto* keys : keyViews) column = std::max(column, keys->widestUnit());
    for (auto* keys : keyViews) keys->arrange(column);
    auto* note = plainLabel(L("On some keyboards the function keys need Fn, or a function-lock key. File commands are "
                              "disabled while a text field has focus, so typing is never intercepted."),
                            content);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    QFont nf = note->font();
    nf.setPointSizeF(nf.pointSizeF() * 0.9);
    note->setFont(nf);
    stack->addWidget(note);
    stack->addStretch(1);
    // Handed over last, when the layout and all the rows are in place. The old key views die with
    // the old content, which is why their pointers are not kept beyond this call.
    scroll_->setWidget(content);  // deletes the previous content
}

HelpWindow::HelpWindow() = default;

// Members are destroyed in reverse order, so the view goes before the model it points to; model_
// must stay declared ahead of window_.
HelpWindow::~HelpWindow() = default;

void HelpWindow::show() {
    if (!window_) {
        window_ = std::make_unique<ShortcutsView>(&model_);
        QWidget* w = window_.get();
        w->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        w->setWindowTitle(qs(L("Keyboard Shortcuts")));
        // The unique_ptr owns the view, so Qt must not delete it on close: window_ would be left
        // dangling and the next show() would use it.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->resize(600, 660);
        OnScreen::centre(w);
    }
    window_->show();
    // A window that is already open may lie behind others, where show() alone changes nothing.
    window_->raise();
    window_->activateWindow();
}
}  // namespace varomel::app
