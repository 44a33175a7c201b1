#include "app/ask/AskView.h"

#include "app/ask/AskModel.h"
#include "app/kit/ElidingLabel.h"
#include "app/kit/KeyText.h"
#include "app/kit/PlainText.h"
#include "app/pane/FileListCells.h"
#include "app/settings/AskDisclosure.h"
#include "core/help/KeyTable.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/localization/Trimming.h"
#include "core/settings/Preferences.h"

#include <QAbstractListModel>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace varomel::app {

namespace {


void setUpPanelLabel(QLabel* label, bool wrap = true) {
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    // A wrapped label is otherwise at least as wide as its longest word, and the layouts then size
    // its lines for that width: one name with no place to break in a message (a folder named by a
    // generated identifier) would widen the whole answer and hide the ends of its lines behind a
    // sideways scroll bar. Such a word is cut at the panel's edge instead.
    if (wrap) label->setMinimumWidth(1);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
}

QLabel* panelLabel(QWidget* parent, bool wrap = true) {
    auto* label = plainLabel({}, parent);
    setUpPanelLabel(label, wrap);
    return label;
}

QLabel* secondaryLabel(QWidget* parent, double scale) {
    auto* label = panelLabel(parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    return label;
}

void setText(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// A plan line names files and folders, and a long name or path without blanks ("C313-4C5E-8A09")
// must not push the panel wider than the sidebar: it is broken where it meets the edge, as a
// plain label would not break it, and the whole line stays in view.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);  // keeps the height-for-width size policy
        setAlignment(Qt::AlignLeading | Qt::AlignTop);
    }
    int heightForWidth(int width) const override {
        QTextLayout layout;
        return static_cast<int>(std::ceil(lay(layout, std::max(1, width))));
    }
    // As narrow as a few letters, and as low as its lines laid out wide: its height comes from
    // heightForWidth at the width it gets. Its height at the narrowest width, a letter or two a
    // line, would make the plan's least height several times its real one, and the answer area
    // would scroll through empty room under it.
    QSize minimumSizeHint() const override {
        return {fontMetrics().averageCharWidth() * 6, heightForWidth(QWIDGETSIZE_MAX / 4)};
    }
    QSize sizeHint() const override {
        const int width = std::min(fontMetrics().horizontalAdvance(text()) + 1, 400);
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QTextLayout layout;
        lay(layout, width());
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    // Lays the text out in `width` and gives its height.
    qreal lay(QTextLayout& layout, int width) const {
        QString shown = text();
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        layout.setText(shown);
        layout.setFont(font());
        QTextOption option(QStyle::visualAlignment(layoutDirection(), alignment()));
        option.setTextDirection(layoutDirection());
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        qreal height = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout.endLayout();
        return height;
    }
};

// The answer: a run it may not break (a name inside a path, kept whole; a word) that is wider
// than the label breaks where it meets the edge, as a plan line does, rather than being cut there
// and hiding the rest of the name. Elsewhere the text wraps where it would.
class AnswerLabel : public QLabel {
public:
    explicit AnswerLabel(QWidget* parent) : QLabel(parent) {}
    void setWhole(const QString& text) {
        if (text == whole_ && !text.isEmpty()) return;
        whole_ = text;
        rewrap();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        if (event->size().width() != event->oldSize().width()) rewrap();
    }

private:
    void rewrap() {
        if (const QString shown = broken(contentsRect().width()); shown != text()) setText(shown);
    }
    QString broken(int width) const {
        // Not yet laid out: every letter would count as too wide.
        if (width < 4 * fontMetrics().averageCharWidth()) return whole_;
        QString out;
        QString run;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole_);
        for (qsizetype from = 0, to = graphemes.toNextBoundary(); to != -1; from = to, to = graphemes.toNextBoundary()) {
            const QString cluster = whole_.mid(from, to - from);
            const QChar first = cluster.front();
            if (first == QLatin1Char(' ') || first == QLatin1Char('\n') || first == QChar(0x200B)) {
                out += cluster;
                run.clear();
                continue;
            }
            if (!run.isEmpty() && fontMetrics().horizontalAdvance(run + cluster) > width) {
                out += QChar(0x200B);
                run.clear();
            }
            out += cluster;
            run += cluster;
            // A hyphen the text lets break after ends the run (one inside a path is followed by a
            // word joiner).
            if (first == QLatin1Char('-') && !whole_.mid(to).startsWith(QChar(0x2060))) run.clear();
        }
        return out;
    }

    QString whole_;
};

// A button that shows its whole label, on as many lines as its column's width needs: the button
// that turns Ask on, cut short ("Включить «Спр…"), would not say what it turns on, and in a
// language of long words it is wider than the sidebar at its narrowest. What it shows is its
// text, the label with a line break where a line would run past its edge.
class WrappingButton : public QPushButton {
public:
    explicit WrappingButton(QWidget* parent) : QPushButton(parent) {
        // Not fixed: a fixed height would be that of one line.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setLabel(const QString& label) {
        label_ = label;
        rewrap();
        updateGeometry();
    }
    QSize sizeHint() const override { return sizeFor(label_); }
    // As narrow as its longest word.
    QSize minimumSizeHint() const override {
        int longest = 0;
        for (const QString& word : label_.split(QLatin1Char(' ')))
            longest = std::max(longest, fontMetrics().horizontalAdvance(word));
        return {sizeFor({}).width() + longest, sizeFor(label_).height()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return sizeFor(wrapped(width)).height(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPushButton::resizeEvent(event);
        rewrap();
    }

private:
    void rewrap() {
        if (const QString shown = wrapped(width()); shown != text()) setText(shown);
    }
    QSize sizeFor(const QString& text) const {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text = text;
        return style()->sizeFromContents(QStyle::CT_PushButton, &option, fontMetrics().size(Qt::TextShowMnemonic, text), this);
    }
    // The label broken between words where a line would be wider than the button leaves it.
    QString wrapped(int width) const {
        const int room = width - sizeFor({}).width();
        QStringList lines;
        QString line;
        for (const QString& word : label_.split(QLatin1Char(' '))) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && fontMetrics().horizontalAdvance(longer) > room) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
        return lines.join(QLatin1Char('\n'));
    }

    QString label_;
};

// Text in a scrolled page keeps a little room before the scroll bar on its trailing side, instead
// of running up to it (and, in a language of long words, seemingly under it).
void keepClearOfTheScrollBar(QLayout* page) {
    const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
    page->setContentsMargins(rtl ? 6 : 0, 0, rtl ? 0 : 6, 0);
}

// A text the person wrote, or one made of it, runs in its own direction, whatever the
// interface's: an English question in a Hebrew window reads left to right, "?" at its end, and
// stands at its own leading edge.
void followItsOwnDirection(QLabel* label) {
    // The first letter with a direction decides; with none, the interface's.
    Qt::LayoutDirection direction = QApplication::layoutDirection();
    for (const QChar c : label->text()) {
        if (c.direction() == QChar::DirL) direction = Qt::LeftToRight;
        else if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL) direction = Qt::RightToLeft;
        else continue;
        break;
    }
    label->setLayoutDirection(direction);
}

// A right-to-left line that wraps keeps each path on one line: split, its two halves would read
// in the wrong order.
std::string wrappedInInterfaceDirection(const std::string& line) {
    return DisplayText::interfaceIsRightToLeft() ? DisplayText::wholePaths(line) : line;
}

}  // namespace

// The plan's items, one row each, made visible only when drawn: a list of 100,000 names costs
// nothing until it is scrolled.
class AskItemsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // Shares the plan: a plan of 100,000 items is neither copied nor compared here.
    void setPlan(std::shared_ptr<const AskPlan> plan) {
        if (plan == plan_) return;
        beginResetModel();
        plan_ = std::move(plan);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() || !plan_ ? 0 : static_cast<int>(plan_->items.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const Path& item = plan_->items[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) return qs(DisplayText::visibleName(item.filename().native()));
        if (role == Qt::ToolTipRole) return AskView::folderToolTip(item);
        return {};
    }

private:
    std::shared_ptr<const AskPlan> plan_;
};

// ---- request field

AskRequestField::AskRequestField(QWidget* parent) : QPlainTextEdit(parent) {
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Typed text starts where the placeholder stood, at the interface's leading edge, whatever
    // the script of its first word; each paragraph runs in the direction of its own text, so an
    // English question in a Hebrew window keeps its "?" at its end. A plain-text layout takes
    // neither its direction nor its alignment from the widget: the alignment is set, and the
    // direction left to each paragraph.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setAlignment(QStyle::visualAlignment(QGuiApplication::layoutDirection(), Qt::AlignLeading));
    document()->setDefaultTextOption(option);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &AskRequestField::fit);
    fit();
}

int AskRequestField::heightFor(int lines) const {
    const QMargins margins = contentsMargins();
    return lines * fontMetrics().lineSpacing() + static_cast<int>(2 * document()->documentMargin()) + margins.top() +
           margins.bottom() + 2 * frameWidth();
}

int AskRequestField::mostLines() const {
    if (!room_) return 10;
    return std::clamp((*room_ - heightFor(0)) / std::max(1, fontMetrics().lineSpacing()), 1, 10);
}

QSize AskRequestField::sizeHint() const {
    // The plain-text layout measures its height in lines.
    const int most = mostLines();
    const int lines = std::clamp(static_cast<int>(document()->documentLayout()->documentSize().height()), std::min(4, most), most);
    return {QPlainTextEdit::sizeHint().width(), heightFor(lines)};
}

QSize AskRequestField::minimumSizeHint() const {
    return {QPlainTextEdit::minimumSizeHint().width(), heightFor(std::min(4, mostLines()))};
}

void AskRequestField::setRoom(int height) {
    if (height == room_) return;
    room_ = height;
    fit();
}

void AskRequestField::fit() {
    const int height = sizeHint().height();
    if (height != this->height() || minimumHeight() != height) setFixedHeight(height);
}

void AskRequestField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier) {
            event->accept();
            onSubmit();
            return;
        }
        if (modifiers == Qt::AltModifier || modifiers == Qt::ShiftModifier) {
            event->accept();
            insertPlainText(QStringLiteral("\n"));
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

// ---- view

AskView::AskView(AskModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("AskView"));
    build();
    retranslate();
    connect(model_, &AskModel::changed, this, &AskView::redraw);
    connect(model_, &AskModel::focusRequested, this, &AskView::focusRequest);
    redraw();
}

void AskView::build() {
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(12, 10, 12, 10);
    body->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setSpacing(6);
    auto* sparkles = new QLabel(QStringLiteral("\u2726"), this);
    sparkles->setTextFormat(Qt::PlainText);
    sparkles->setForegroundRole(QPalette::Highlight);
    header->addWidget(sparkles);
    title_ = panelLabel(this, false);
    QFont headline = title_->font();
    headline.setBold(true);
    title_->setFont(headline);
    header->addWidget(title_);
    header->addStretch(1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("closeAsk"));
    close_->setText(QStringLiteral("\u2715"));
    close_->setAutoRaise(true);
    close_->setFixedSize(18, 18);
    close_->setFocusPolicy(Qt::NoFocus);
    connect(close_, &QToolButton::clicked, this, [this] { model_->onClose(); });
    header->addWidget(close_);
    body->addLayout(header);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildTurnOnPage());
    pages_->addWidget(buildForm());
    body->addWidget(pages_, 1);
}

QWidget* AskView::buildTurnOnPage() {
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget();
    turnOnPage_ = page;
    // The page itself takes the keyboard when the panel is asked for with Ask off: what is typed
    // is kept for the request, and no key typed presses the button below.
    page->setFocusPolicy(Qt::ClickFocus);
    page->installEventFilter(this);
    auto* stack = new QVBoxLayout(page);
    keepClearOfTheScrollBar(stack);
    stack->setSpacing(8);
    // What was typed stands first, in sight whatever the page's height.
    kept_ = panelLabel(page);
    kept_->setObjectName(QStringLiteral("askKeptRequest"));
    stack->addWidget(kept_);
    intro_ = panelLabel(page);
    stack->addWidget(intro_);
    disclosure_ = secondaryLabel(page, 0.85);
    stack->addWidget(disclosure_);
    turnOn_ = new WrappingButton(page);
    turnOn_->setObjectName(QStringLiteral("turnOnAsk"));
    turnOn_->setDefault(true);
    // Consent is a click, never a key that happened to follow Tab; from the keyboard Ask is
    // turned on in the settings, under the same disclosure.
    turnOn_->setFocusPolicy(Qt::ClickFocus);
    connect(turnOn_, &QPushButton::clicked, this, &AskView::turnOnAsk);
    stack->addWidget(turnOn_, 0, Qt::AlignLeading);
    stack->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* AskView::buildForm() {
    auto* form = new QWidget();
    form_ = form;
    form->installEventFilter(this);
    auto* stack = new QVBoxLayout(form);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);

    stack->addWidget(buildRequestField(form));
    stack->addLayout(buildStatusRow(form));
    stack->addWidget(buildAnswer(form), 1);
    hint_ = secondaryLabel(form, 0.78);
    stack->addWidget(hint_);
    return form;
}

QWidget* AskView::buildRequestField(QWidget* form) {
    request_ = new AskRequestField(form);
    request_->setObjectName(QStringLiteral("askRequest"));
    request_->onSubmit = [this] { model_->submit(); };
    connect(request_, &QPlainTextEdit::textChanged, this, [this] {
        if (!syncing_) model_->setRequest(request_->toPlainText().toStdString());
    });
    return request_;
}

// Where the request is made, how it is getting on, and the button that sends it.
QLayout* AskView::buildStatusRow(QWidget* form) {
    auto* status = new QHBoxLayout();
    status_ = status;
    status->setSpacing(6);
    folder_ = new ElidingLabel(Qt::ElideMiddle, form);
    folder_->setTextFormat(Qt::PlainText);
    folder_->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = folder_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    folder_->setFont(caption);
    status->addWidget(folder_, 1);
    status->addSpacing(4);
    busy_ = new QProgressBar(form);
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(36, 8);
    status->addWidget(busy_);
    action_ = new QPushButton(form);
    action_->setObjectName(QStringLiteral("askAction"));
    action_->setFocusPolicy(Qt::TabFocus);
    action_->setDefault(true);  // drawn as the panel's main button
    connect(action_, &QPushButton::clicked, this, [this] { model_->submit(); });
    status->addWidget(action_);
    return status;
}

// What came back, in a scroll area of its own: the question asked back, the plan, its patterns and
// the items they match, a message, Undo of a run, and examples of what to ask.
QWidget* AskView::buildAnswer(QWidget* form) {
    answerScroll_ = new QScrollArea(form);
    answerScroll_->setWidgetResizable(true);
    answerScroll_->setFrameShape(QFrame::NoFrame);
    auto* area = new QWidget();
    auto* answer = new QVBoxLayout(area);
    keepClearOfTheScrollBar(answer);
    answer->setSpacing(8);

    asking_ = secondaryLabel(area, 1.0);
    answer->addWidget(asking_);

    answer->addWidget(buildQuestionBlock(area));

    planBlock_ = new QWidget(area);
    planLines_ = new QVBoxLayout(planBlock_);
    planLines_->setContentsMargins(0, 0, 0, 0);
    planLines_->setSpacing(3);
    answer->addWidget(planBlock_);

    answer->addWidget(buildPatternsBlock(area));
    answer->addWidget(buildItemList(area));

    message_ = new AnswerLabel(area);
    setUpPanelLabel(message_);
    message_->setObjectName(QStringLiteral("askMessage"));
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    answer->addWidget(message_);

    undo_ = new QPushButton(area);
    undo_->setObjectName(QStringLiteral("askUndo"));
    connect(undo_, &QPushButton::clicked, this, [this] { model_->undoRun(); });
    answer->addWidget(undo_, 0, Qt::AlignLeading);

    examples_ = secondaryLabel(area, 0.85);
    answer->addWidget(examples_);
    answer->addStretch(1);
    answerScroll_->setWidget(area);
    area->installEventFilter(this);
    return answerScroll_;
}

QWidget* AskView::buildQuestionBlock(QWidget* area) {
    questionBlock_ = new QWidget(area);
    auto* questionStack = new QVBoxLayout(questionBlock_);
    questionStack->setContentsMargins(0, 0, 0, 0);
    questionStack->setSpacing(4);
    auto* questionRow = new QHBoxLayout();
    auto* bubble = new QLabel(QStringLiteral("?"), questionBlock_);
    bubble->setTextFormat(Qt::PlainText);
    bubble->setForegroundRole(QPalette::Highlight);
    bubble->setAlignment(Qt::AlignTop);
    questionRow->addWidget(bubble);
    question_ = panelLabel(questionBlock_);
    question_->setObjectName(QStringLiteral("askQuestion"));
    QFont medium = question_->font();
    medium.setWeight(QFont::Medium);
    question_->setFont(medium);
    question_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    questionRow->addWidget(question_, 1);
    questionStack->addLayout(questionRow);
    answerAbove_ = secondaryLabel(questionBlock_, 0.85);
    questionStack->addWidget(answerAbove_);
    return questionBlock_;
}

QWidget* AskView::buildPatternsBlock(QWidget* area) {
    patternsBlock_ = new QWidget(area);
    auto* patternsStack = new QVBoxLayout(patternsBlock_);
    patternsStack->setContentsMargins(0, 0, 0, 0);
    patternsStack->setSpacing(3);
    filesMatching_ = secondaryLabel(patternsBlock_, 0.85);
    patternsStack->addWidget(filesMatching_);
    patterns_ = new QLineEdit(patternsBlock_);
    patterns_->setObjectName(QStringLiteral("askPatterns"));
    patterns_->setPlaceholderText(QStringLiteral("*.pdf"));
    // Patterns read as typed, left to right, in every language: in a right-to-left field "*.xlsx"
    // would show as "xlsx.*". The field still starts at the interface's leading edge.
    patterns_->setLayoutDirection(Qt::LeftToRight);
    patterns_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                            (QApplication::layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    connect(patterns_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setPatterns(text.toStdString()); });
    patternsStack->addWidget(patterns_);
    return patternsBlock_;
}

QWidget* AskView::buildItemList(QWidget* area) {
    items_ = new QListView(area);
    items_->setObjectName(QStringLiteral("askItems"));
    itemsModel_ = new AskItemsModel(items_);
    items_->setModel(itemsModel_);
    // Names read left to right in every language, as in the panes' lists.
    items_->setItemDelegate(new FileCell(items_));
    items_->setUniformItemSizes(true);
    items_->setTextElideMode(Qt::ElideMiddle);
    items_->setSelectionMode(QAbstractItemView::NoSelection);
    items_->setFocusPolicy(Qt::NoFocus);
    items_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return items_;
}

void AskView::retranslate() {
    setText(title_, qs(L("Ask")));
    close_->setToolTip(qs(L("Close Ask (View › Show Ask brings it back)")));
    close_->setAccessibleName(qs(L("Close Ask")));
    setText(intro_, qs(L("Tell Varomel what to do with files in plain language, in any language.")));
    setText(disclosure_, qs(askDisclosure()));
    static_cast<WrappingButton*>(turnOn_)->setLabel(qs(L("Turn On Ask")));
    request_->setPlaceholderText(qs(AskModel::examples().front()));
    setText(hint_, qs(L("Copying, moving, renaming and removing wait for Run; %@ undoes them.",
                        KeyText::inSentence(KeyTable::linuxKey("⌘Z")))));
    setText(asking_, qs(L("Understanding the request…")));
    setText(answerAbove_, qs(L("Answer above and press Return.")));
    setText(filesMatching_, qs(L("Files matching:")));
    patterns_->setToolTip(qs(L("Patterns with * and ?, separated by ;. Changing them updates the plan.")));
    undo_->setText(qs(L("Undo")));
    std::string examples =
        L("Ask can run the app’s commands (copy, move, rename, compress, sort, find and more) and answer questions "
          "about the files in the panes, such as how many there are, how big they are, and what differs between the "
          "two. For example:");
    for (const auto& example : AskModel::examples()) examples += "\n• " + example;
    setText(examples_, qs(examples));
    shownPlanLines_.clear();
}

QString AskView::folderToolTip(const Path& folder) {
    // A tooltip that looks like markup is drawn as rich text whatever the label's format, so the
    // path is escaped and marked as rich text: "A & B" and "<b>x</b>" both show as they are.
    return QStringLiteral("<qt>") + qs(DisplayText::displayPath(folder.native())).toHtmlEscaped() +
           QStringLiteral("</qt>");
}

void AskView::redraw() {
    syncing_ = true;
    pages_->setCurrentIndex(model_->isEnabled() ? 1 : 0);

    const QString request = qs(model_->request());
    if (request_->toPlainText() != request) {
        request_->setPlainText(request);
        request_->moveCursor(QTextCursor::End);
    }
    const bool keeps = !model_->isEnabled() && !model_->request().empty();
    kept_->setVisible(keeps);
    if (keeps) setText(kept_, qs(L("Turn on Ask to send “%@”.", DisplayText::visibleText(model_->request()))));
    const Path& folder = model_->folder();
    std::string name = folder.filename().native();
    if (name.empty()) name = folder.native();
    folder_->setFullText(qs(L("In “%@”", DisplayText::visibleName(name))));
    folder_->setToolTip(folderToolTip(folder));

    const bool asking = model_->isAsking();
    const bool canRun = model_->canRun();
    // While the plan for newly typed patterns is being made, the button stays Run but waits for it.
    const bool runs = model_->actionTitle() == L("Run");
    busy_->setVisible(asking);
    action_->setText(qs(model_->actionTitle()));
    action_->setToolTip(qs(runs ? L("Run the plan (Return)")
                                : L("Ask (Return; %@ for a new line)", KeyText::inSentence(KeyTable::linuxKey("⌥↩")))));
    action_->setEnabled(!asking && (canRun || (!runs && !Trimming::trimmed(model_->request()).empty())));

    asking_->setVisible(asking);
    questionBlock_->setVisible(model_->question().has_value());
    if (model_->question()) {
        setText(question_, qs(*model_->question()));
        followItsOwnDirection(question_);
    }
    const bool newPlan = redrawPlan() && model_->plan();
    patternsBlock_->setVisible(model_->showsPatterns());
    if (patterns_->text() != qs(model_->patterns())) patterns_->setText(qs(model_->patterns()));
    message_->setVisible(model_->message().has_value());
    // An answer names folders and items by their paths, which wrap only between two names.
    if (model_->message()) static_cast<AnswerLabel*>(message_)->setWhole(qs(wrappedInInterfaceDirection(*model_->message())));
    // A new message may stand under a long plan that looks as before ("Something changed since
    // the preview"): the answer scrolls to it.
    if (model_->message() != shownMessage_) {
        shownMessage_ = model_->message();
        if (shownMessage_) QTimer::singleShot(0, this, &AskView::scrollToMessage);
    }
    undo_->setVisible(model_->offersUndo());
    undo_->setEnabled(model_->canUndo());
    const std::string blocked = model_->undoBlockedReason();
    undo_->setToolTip(qs(blocked.empty() ? L("Undo what Ask just did (Edit › Undo, %@)", KeyText::inSentence(KeyTable::linuxKey("⌘Z")))
                                         : blocked));
    examples_->setVisible(model_->showsExamples());
    syncing_ = false;
    if (newPlan) QTimer::singleShot(0, this, &AskView::askForRoom);
}

void AskView::askForRoom() {
    if (!model_->plan() || !isVisible()) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // the plan's blocks in place first
    if (const int hidden = answerScroll_->verticalScrollBar()->maximum(); hidden > 0) Q_EMIT answerNeedsRoom(hidden);
}

void AskView::fitRequestToForm() {
    if (!form_ || !status_) return;
    const int spacing = form_->layout()->spacing();
    // At the form's width: a wrapped label's own size hint is for a narrower, taller shape.
    int hint = hint_->isHidden() ? 0 : hint_->heightForWidth(form_->width());
    if (hint < 0) hint = hint_->sizeHint().height();
    // Under the request the line of its folder and its button stay in view, and a few lines of the
    // answer with them.
    const int answer = std::max(3 * fontMetrics().lineSpacing(), answerScroll_->minimumSizeHint().height());
    request_->setRoom(form_->height() - status_->sizeHint().height() - hint - answer - 3 * spacing);
}

bool AskView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == turnOnPage_ && event->type() == QEvent::KeyPress && keepTypedText(static_cast<QKeyEvent*>(event)))
        return true;
    if (watched == form_ && event->type() == QEvent::Resize && request_) fitRequestToForm();
    // The plan's lines take their heights once laid out at the panel's width: a plan that grew
    // past the answer area asks for room again.
    if (answerScroll_ && watched == answerScroll_->widget() && event->type() == QEvent::Resize && model_->plan()) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().height() > resize->oldSize().height()) QTimer::singleShot(0, this, &AskView::askForRoom);
    }
    return QWidget::eventFilter(watched, event);
}

bool AskView::redrawPlan() {
    const auto& plan = model_->plan();
    planBlock_->setVisible(plan != nullptr);
    items_->setVisible(plan && !plan->items.empty());
    itemsModel_->setPlan(plan);
    if (plan && !plan->items.empty()) {
        // Up to a dozen rows before the list scrolls by itself.
        const int rows = static_cast<int>(std::min<std::size_t>(plan->items.size(), 12));
        const int row = std::max(items_->sizeHintForRow(0), items_->fontMetrics().height());
        items_->setFixedHeight(rows * row + 2 * items_->frameWidth() + 4);
    }

    std::vector<std::string> lines;
    if (plan) {
        lines = model_->planScopeLines();
        lines.push_back({});  // between the scope lines and the numbered steps
        const auto& steps = model_->planLines();
        lines.insert(lines.end(), steps.begin(), steps.end());
    }
    if (lines == shownPlanLines_) return false;
    shownPlanLines_ = lines;
    while (QLayoutItem* item = planLines_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!plan) return true;
    for (const auto& scope : model_->planScopeLines()) {
        auto* label = new WrappingLabel(planBlock_);
        label->setForegroundRole(QPalette::PlaceholderText);
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.92);
        label->setFont(font);
        label->setText(qs(wrappedInInterfaceDirection(scope)));
        planLines_->addWidget(label);
    }
    int n = 0;
    for (const auto& line : model_->planLines()) {
        auto* label = new WrappingLabel(planBlock_);
        QFont medium = label->font();
        medium.setWeight(QFont::Medium);
        label->setFont(medium);
        const auto number = DisplayText::digits(++n, L10n::bundle()->language());
        label->setText(qs(number + ". ") + qs(wrappedInInterfaceDirection(line)));
        planLines_->addWidget(label);
    }
    return true;
}

QStringList AskView::shownTexts() const {
    QStringList texts;
    if (!asking_->isHidden()) texts << asking_->text();
    if (!questionBlock_->isHidden()) texts << question_->text() << answerAbove_->text();
    if (!planBlock_->isHidden())
        for (int i = 0; i < planLines_->count(); ++i)
            if (auto* label = qobject_cast<QLabel*>(planLines_->itemAt(i)->widget())) texts << label->text();
    if (!patternsBlock_->isHidden()) texts << filesMatching_->text() << patterns_->text();
    if (!items_->isHidden())
        for (int r = 0; r < itemsModel_->rowCount() && r < 100; ++r)
            texts << itemsModel_->data(itemsModel_->index(r), Qt::DisplayRole).toString();
    if (!message_->isHidden()) texts << message_->text();
    if (!undo_->isHidden()) texts << undo_->text();
    if (!examples_->isHidden()) texts << examples_->text();
    return texts;
}

void AskView::scrollToMessage() {
    if (message_->isHidden()) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // the new blocks in place first
    QScrollBar* bar = answerScroll_->verticalScrollBar();
    const int top = message_->mapTo(answerScroll_->widget(), QPoint(0, 0)).y();
    const int bottom = top + message_->height();
    const int shown = answerScroll_->viewport()->height();
    if (top < bar->value()) bar->setValue(top);
    else if (bottom > bar->value() + shown) bar->setValue(std::min(top, bottom - shown));
}

void AskView::turnOnAsk() {
    model_->settings().setAskEnabled(true);
    model_->setEnabled(true);
    model_->requestFocus();
}

void AskView::focusRequest() {
    // With Ask off, the keyboard lands on the page that asks for consent, never on its button:
    // consent is given by pressing the button on purpose, after reading what it sends.
    if (model_->isEnabled()) request_->setFocus(Qt::OtherFocusReason);
    else turnOnPage_->setFocus(Qt::OtherFocusReason);
}

bool AskView::keepTypedText(QKeyEvent* event) {
    // Tab and Shift+Tab leave the panel for the pane, as Escape does, and never move the keyboard
    // onto the button that turns Ask on, where Space would give consent no one meant to give.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        model_->onLeave();
        return true;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    QString request = qs(model_->request());
    if (event->key() == Qt::Key_Backspace) {
        if (request.isEmpty()) return true;
        request.chop(request.size() >= 2 && request.back().isLowSurrogate() ? 2 : 1);
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        return true;  // nothing to send yet
    } else {
        const QString text = event->text();
        if (text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isPrint(); })) return false;
        request += text;
    }
    model_->setRequest(request.toStdString());
    return true;
}

void AskView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        model_->onLeave();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AskView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        redraw();
    }
    QWidget::changeEvent(event);
}

}  // namespace varomel::app
