/*
 * Shows the feedback form and, once the report is sent, a thanks page in its place. Both are built
 * once in the constructor; from then on the widgets follow the model: an edit calls a setter, the
 * model emits changed, and refresh copies its state back into the widgets. Images come in by
 * button, paste or drop, and end up in the model's addImageFile or addImages. The widgets must
 * exist before drops and pastes are wired up and before the first refresh, which reads and writes
 * most of them.
 */
#include "app/tools/FeedbackView.h"

#include "app/kit/PlainText.h"
#include "app/kit/SegmentButton.h"
#include "app/tools/FeedbackModel.h"
#include "app/tools/ToolColors.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/localization/Trimming.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace varomel::app {

namespace {


// Wraps by default, since translated texts differ in length. A caption is scaled from the label's
// own font, so 10 points become 8.5 and a larger system font still counts.
QLabel* formLabel(QWidget* parent, bool caption = false) {
    auto* label = plainLabel({}, parent);
    label->setWordWrap(true);
    if (caption) {
        QFont font = label->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        label->setFont(font);
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

// Filled to the square and clipped to rounded corners, framed like the description.
QPixmap thumbnail(const QImage& preview, int side, qreal ratio, const QColor& frame) {
    // The pixmap is sized in physical pixels and then told its ratio, so the painter below works
    // in logical units: side 50 at ratio 2 makes 100×100 pixels drawn on as 50×50.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    const QImage filled = preview.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath rounded;
    // The half-unit inset puts the middle of the one-unit frame line between whole units: for side
    // 50 the path runs from 0.5 to 49.5, and the line covers 0 to 1 and 49 to 50.
    rounded.addRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), 5, 5);
    painter.setClipPath(rounded);
    // Takes the centre square of the scaled image, in physical pixels. With side 50 at ratio 2, a
    // 200×100 image is cut from x = (200 − 100) / 2 = 50, y = 0, at 100×100.
    const QRectF source((filled.width() - side * ratio) / 2, (filled.height() - side * ratio) / 2, side * ratio,
                        side * ratio);
    painter.drawImage(QRectF(0, 0, side, side), filled, source);
    // The clip would cut away the outer half of the frame line, which is centred on the same path.
    painter.setClipping(false);
    painter.setPen(QPen(frame, 1));
    painter.drawPath(rounded);
    return pixmap;
}

// Looks at what is on offer without reading any content, so it's cheap enough for drag moves. Its
// list of formats must match the one in FeedbackModel::addImages, or the form would accept a drag
// that the drop then refuses. A local file of any type passes; whether it is an image shows when
// the model prepares it.
bool holdsImages(const QMimeData* data) {
    if (!data) return false;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return true;
    for (const char* type : {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp"})
        if (data->hasFormat(QString::fromLatin1(type))) return true;
    return false;
}

}  // namespace

// The model is used without a null check, so it must exist and outlast the view's use of it. The
// first refresh is called by hand because changed reports only later changes.
FeedbackView::FeedbackView(FeedbackModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setFixedWidth(width);
    setAcceptDrops(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);

    // What a field of the form has for its text, inside the margins.
    const int fieldRoom = width - outer->contentsMargins().left() - outer->contentsMargins().right() - 16;
    outer->addWidget(makeForm(fieldRoom));
    outer->addWidget(makeConfirmation());
    takeDropsAndPastes();

    connect(model_, &FeedbackModel::changed, this, &FeedbackView::refresh);
    refresh();
    // The keys typed as the window opens go into the title.
    title_->setFocus();
}

// The form, top to bottom.
QWidget* FeedbackView::makeForm(int fieldRoom) {
    form_ = new QWidget(this);
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    addKinds(column);
    addTexts(column);
    addImageStrip(column);
    addEmail(column, fieldRoom);
    addNotes(column);
    addFormButtons(column);
    return form_;
}

// A bug or a feature, as two buttons side by side.
void FeedbackView::addKinds(QVBoxLayout* column) {
    auto* kindRow = new QHBoxLayout;
    kindRow->setSpacing(0);
    kinds_ = new QButtonGroup(this);
    kinds_->setExclusive(true);
    const std::pair<FeedbackReport::Kind, std::string> kinds[] = {{FeedbackReport::Kind::bug, L("Report a Bug")},
                                                                  {FeedbackReport::Kind::feature, L("Request a Feature")}};
    for (const auto& [kind, text] : kinds) {
        auto* button = new SegmentPushButton(qs(text), form_);
        button->setCheckable(true);
        // In a dialog, an auto-default button takes the Enter key while it has the focus; turning
        // this off leaves Enter to Send.
        button->setAutoDefault(false);
        // The button's id is the kind's own value, which lets idClicked and refresh cast between
        // the two. A kind must not have the value -1, since the group would then pick an id
        // itself.
        kinds_->addButton(button, static_cast<int>(kind));
        kindRow->addWidget(button);
    }
    column->addLayout(kindRow);
    // idClicked fires for the user's clicks and not for setChecked, so refresh can check a button
    // without calling back into the model.
    connect(kinds_, &QButtonGroup::idClicked, this,
            [this](int id) { model_->setKind(static_cast<FeedbackReport::Kind>(id)); });
}

// The title, the hint of the kind, and the description.
void FeedbackView::addTexts(QVBoxLayout* column) {
    title_ = new QLineEdit(form_);
    column->addWidget(title_);
    // textEdited leaves out changes made by setText, so what refresh writes doesn't come back as
    // an edit.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setTitle(text.toStdString()); });

    hint_ = formLabel(form_, true);
    column->addWidget(hint_);

    details_ = new QPlainTextEdit(form_);
    // 150 pixels where the screen has the room; on a short one the description gives way first,
    // down to a few lines, so that the form stays whole on it.
    details_->setMinimumHeight(3 * details_->fontMetrics().lineSpacing() + 2 * details_->frameWidth() + 8);
    details_->setMaximumHeight(150);
    // Tab moves on to the next control, so the form can be walked through by keyboard, instead of
    // typing a tab into the text.
    details_->setTabChangesFocus(true);
    column->addWidget(details_, 1);
    // textChanged also fires for setPlainText in refresh; setDetails returns early on an equal
    // text, which ends that loop.
    connect(details_, &QPlainTextEdit::textChanged, this,
            [this] { model_->setDetails(details_->toPlainText().toStdString()); });
}

// The images: the button that adds them, their count, and their thumbnails, which the model's
// changes put in the strip.
void FeedbackView::addImageStrip(QVBoxLayout* column) {
    strip_ = new QHBoxLayout;
    strip_->setSpacing(8);
    addImage_ = new QPushButton(qs(L("Add Image…")), form_);
    addImage_->setAutoDefault(false);
    addImage_->setToolTip(
        qs(L("Add a screenshot or another image (up to %lld). You can also drag images here or paste them.",
            FeedbackImage::maxCount)));
    connect(addImage_, &QPushButton::clicked, this, &FeedbackView::chooseImages);
    strip_->addWidget(addImage_);
    count_ = formLabel(form_, true);
    count_->setWordWrap(false);
    strip_->addWidget(count_);
    // The stretch keeps the button, the count and the thumbnails, later inserted in front of them,
    // together at the leading edge.
    strip_->addStretch();
    column->addLayout(strip_);
}

void FeedbackView::addEmail(QVBoxLayout* column, int fieldRoom) {
    email_ = new QLineEdit(form_);
    // The hint stands in the field where it fits; in a language of longer words, at a larger
    // font, the field would cut it, and it stands whole above the field instead.
    const QString emailHint = qs(L("Email (optional, only if you’d like an answer)"));
    if (email_->fontMetrics().horizontalAdvance(emailHint) <= fieldRoom) {
        email_->setPlaceholderText(emailHint);
    } else {
        auto* above = formLabel(form_, true);
        above->setObjectName(QStringLiteral("emailHint"));
        above->setText(emailHint);
        above->setBuddy(email_);
        email_->setAccessibleName(emailHint);
        column->addWidget(above);
    }
    column->addWidget(email_);
    connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setEmail(text.toStdString()); });
}

// What is sent, and the message of a send that failed.
void FeedbackView::addNotes(QVBoxLayout* column) {
    privacy_ = formLabel(form_, true);
    // The version and system texts come from the same functions that fill the report, so the note
    // shows what is really sent. A field added to the report needs a mention here too.
    privacy_->setText(qs(L("Sent to the Varomel server with the images you add, Varomel %@, %@, your language and a "
                          "random install ID. No files, file names or paths. Check that images don’t show anything "
                          "private.",
                          DisplayText::isolatedArgument(FeedbackModel::appVersion()),
                          DisplayText::isolatedArgument(FeedbackModel::system()))));
    column->addWidget(privacy_);

    message_ = formLabel(form_);
    showMessageColor();
    column->addWidget(message_);
}

void FeedbackView::addFormButtons(QVBoxLayout* column) {
    auto* buttons = new QHBoxLayout;
    progress_ = new QProgressBar(form_);
    // An empty range turns the bar into a busy indicator, as the progress of a send isn't known.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(64, 10);
    buttons->addWidget(progress_);
    buttons->addStretch();
    cancel_ = new QPushButton(qs(L("Cancel")), form_);
    cancel_->setAutoDefault(false);
    // close is looked up at the click, not copied here, so the window may set it after the view
    // has been built.
    connect(cancel_, &QPushButton::clicked, this, [this] { model_->close(); });
    buttons->addWidget(cancel_);
    send_ = new QPushButton(qs(L("Send")), form_);
    // Enter sends while the form is up; refresh passes this role to Close once the report is sent.
    send_->setDefault(true);
    connect(send_, &QPushButton::clicked, this, [this] { model_->send(); });
    buttons->addWidget(send_);
    column->addLayout(buttons);
}

// The thanks that stand in place of the form once the report was sent.
QWidget* FeedbackView::makeConfirmation() {
    confirmation_ = new QWidget(this);
    auto* thanks = new QVBoxLayout(confirmation_);
    thanks->setContentsMargins(0, 0, 0, 0);
    thanks->setSpacing(10);
    auto* thanksRow = new QHBoxLayout;
    auto* mark = new QLabel(confirmation_);
    mark->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(24, 24));
    thanksRow->addWidget(mark);
    thanks_ = formLabel(confirmation_);
    QFont large = thanks_->font();
    large.setPointSizeF(large.pointSizeF() * 1.25);
    thanks_->setFont(large);
    thanksRow->addWidget(thanks_, 1);
    thanks->addLayout(thanksRow);
    reply_ = formLabel(confirmation_, true);
    thanks->addWidget(reply_);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    close_ = new QPushButton(qs(L("Close")), confirmation_);
    connect(close_, &QPushButton::clicked, this, [this] { model_->close(); });
    closeRow->addWidget(close_);
    thanks->addLayout(closeRow);
    return confirmation_;
}

void FeedbackView::takeDropsAndPastes() {
    // Dropped files and images belong to the form, not to the text under the pointer; pasting
    // in a text field pastes text whenever the clipboard holds some.
    for (QWidget* field : {static_cast<QWidget*>(title_), static_cast<QWidget*>(details_), static_cast<QWidget*>(email_)}) {
        // A field that refuses drops lets the drag go on to its parents, where this view's own
        // drag handlers take it.
        field->setAcceptDrops(false);
        field->installEventFilter(this);
    }
    // A scroll area gets its drops through its viewport, so turning them off on the editor alone
    // isn't enough.
    details_->viewport()->setAcceptDrops(false);
    // Covers pasting while the focus is on a button or elsewhere in the form. The text fields
    // claim the paste key for themselves first, which is why eventFilter handles them separately.
    auto* paste = new QShortcut(QKeySequence::Paste, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, this, [this] { pasteImages(); });
}

// The index is the button's id, that is, the value of a kind; an unknown one gives null.
QAbstractButton* FeedbackView::kindButton(int index) const { return kinds_->button(index); }

// Asks for the bar's own hidden flag: isVisible would also be false whenever the window around it
// isn't shown.
bool FeedbackView::progressShown() const { return !progress_->isHidden(); }

QList<QAbstractButton*> FeedbackView::removeButtons() const {
    QList<QAbstractButton*> buttons;
    for (QWidget* thumb : thumbnails_) buttons.append(thumb->findChild<QAbstractButton*>());
    return buttons;
}

// Can be called at any time and as often as needed, as it derives what is shown from the model
// alone. It runs on each keystroke, so steps that would disturb the user, such as replacing a text
// or moving the focus, are taken only when something differs.
void FeedbackView::refresh() {
    const bool bug = model_->kind() == FeedbackReport::Kind::bug;
    form_->setVisible(!model_->sent());
    confirmation_->setVisible(model_->sent());

    if (auto* button = kinds_->button(static_cast<int>(model_->kind())); button && !button->isChecked())
        button->setChecked(true);
    title_->setPlaceholderText(qs(bug ? L("What went wrong, in a few words") : L("What you’d like, in a few words")));
    hint_->setText(qs(bug ? L("What did you do, what happened, and what did you expect?")
                         : L("What would you like Varomel to do, and when would you use it?")));
    // Writing an equal text back would move the cursor to the end in the middle of typing.
    if (title_->text().toStdString() != model_->title()) title_->setText(qs(model_->title()));
    if (details_->toPlainText().toStdString() != model_->details()) details_->setPlainText(qs(model_->details()));
    if (email_->text().toStdString() != model_->email()) email_->setText(qs(model_->email()));

    // Comparing counts is enough because the model emits changed after each single image added or
    // removed, so a swap that keeps the count can't slip by.
    if (shownImages_ != static_cast<int>(model_->images().size()) || thumbnails_.size() != shownImages_)
        rebuildThumbnails();
    addImage_->setEnabled(model_->canAddImage());
    const auto attached = static_cast<long long>(model_->images().size());
    count_->setText(qs(attached == 0 ? L("or drag a screenshot here")
                                    : L("%lld of %lld", attached, static_cast<long long>(FeedbackImage::maxCount))));

    message_->setVisible(model_->message().has_value());
    message_->setText(qs(model_->message().value_or("")));
    progress_->setVisible(model_->isSending());
    send_->setEnabled(!model_->isSending());

    thanks_->setText(qs(bug ? L("Thank you. Your report was sent.") : L("Thank you. Your request was sent.")));
    // An address of nothing but spaces counts as none, so the thanks don't promise an answer to
    // it.
    const auto address = Trimming::trimmed(model_->email());
    reply_->setText(qs(address.empty() ? L("We read every report.")
                                      : L("We read every report, and we’ll answer at %@.",
                                                          DisplayText::isolatedArgument(address))));
    // Send is hidden along with the form, so Enter and the focus go to Close. The isDefault test
    // lets this happen once, and later refreshes leave the focus where the user put it.
    if (model_->sent() && !close_->isDefault()) {
        send_->setDefault(false);
        close_->setDefault(true);
        close_->setFocus();
    }
}

// Needs message_ to exist. It starts from the label's current palette and replaces just the text
// colour. The new palette is set on the label, so it doesn't trigger this view's changeEvent
// again.
void FeedbackView::showMessageColor() {
    QPalette red = message_->palette();
    red.setColor(QPalette::WindowText, ToolColors::red());
    message_->setPalette(red);
}

void FeedbackView::changeEvent(QEvent* event) {
    // The message's red is the one that reads on the palette of the moment.
    if (event->type() == QEvent::PaletteChange && message_) showMessageColor();
    QWidget::changeEvent(event);
}

void FeedbackView::rebuildThumbnails() {
    for (QWidget* thumb : thumbnails_) delete thumb;
    thumbnails_.clear();
    const QColor frame = palette().color(QPalette::Mid);
    int at = 0;
    for (const auto& attachment : model_->images()) {
        auto* thumb = new QWidget(form_);
        thumb->setFixedSize(thumbnailSide, thumbnailSide);
        auto* picture = new QLabel(thumb);
        picture->setGeometry(0, 0, thumbnailSide, thumbnailSide);
        // Drawn at the screen's pixel ratio, so the picture stays sharp on a dense display.
        picture->setPixmap(thumbnail(attachment.preview, thumbnailSide, devicePixelRatioF(), frame));
        auto* remove = new QToolButton(thumb);
        remove->setText(QStringLiteral("✕"));
        remove->setToolTip(qs(L("Remove this image")));
        remove->setAccessibleName(qs(L("Remove image")));
        remove->setAutoRaise(true);
        remove->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,153); border: none;"
                                             " border-radius: 8px; font-size: 9px; }"));
        remove->setFixedSize(16, 16);
        // The top trailing corner, 2 points in.
        const int x = layoutDirection() == Qt::RightToLeft ? 2 : thumbnailSide - 16 - 2;
        // The button is placed by hand, so no layout mirrors it for right-to-left languages; x
        // does that. With a side of 50 it is 50 − 16 − 2 = 32 left to right and 2 right to left.
        remove->move(x, 2);
        // Copied, because the attachment is a reference into the model's vector and the click
        // comes after this loop. An id also stays right when other images are removed, which an
        // index wouldn't.
        const Uuid id = attachment.id;
        connect(remove, &QToolButton::clicked, this, [this, id] { model_->removeImage(id); });
        // Counting up from 0 keeps the thumbnails in the order of the images and in front of the
        // button and the count.
        strip_->insertWidget(at++, thumb);
        thumbnails_.append(thumb);
    }
    shownImages_ = static_cast<int>(thumbnails_.size());
}

void FeedbackView::chooseImages() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    auto* chooser = new QFileDialog(window(), qs(L("Choose up to %lld images, such as screenshots.",
                                                   static_cast<long long>(FeedbackImage::maxCount))));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::ExistingFiles);
    chooser->setNameFilter(qs(L("Images")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
    // open returns at once and the choice arrives here later. Files beyond the limit aren't cut
    // off in this loop: the model refuses them one by one and sets the message. The name filter is
    // just a help for the user, as the model checks the content.
    connect(chooser, &QFileDialog::filesSelected, this, [this](const QStringList& files) {
        for (const QString& file : files) model_->addImageFile(Path(QFile::encodeName(file).toStdString()));
    });
    chooser->open();
}

bool FeedbackView::pasteImages() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && model_->addImages(*data);
}

// Lets an image be pasted while a text field has the focus. The key first comes as a
// ShortcutOverride, which is accepted so that it isn't taken as a shortcut and returns as a
// KeyPress; that one adds the image and is swallowed before the field sees it. Adding on both
// events would attach the image twice.
bool FeedbackView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste)) {
            const QMimeData* data = QApplication::clipboard()->mimeData();
            if (data && !data->hasText() && holdsImages(data)) {
                if (event->type() == QEvent::KeyPress) model_->addImages(*data);
                event->accept();
                return event->type() == QEvent::KeyPress;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FeedbackView::dragEnterEvent(QDragEnterEvent* event) {
    if (!model_->sent() && holdsImages(event->mimeData())) event->acceptProposedAction();
}

// Repeats the test made on entry, so the answer stays the same while the pointer moves, yet turns
// to no if the report is sent during the drag.
void FeedbackView::dragMoveEvent(QDragMoveEvent* event) {
    if (!model_->sent() && holdsImages(event->mimeData())) event->acceptProposedAction();
}

void FeedbackView::dropEvent(QDropEvent* event) {
    // Once the report is sent, the test on sent stops addImages from being called at all. An
    // accepted drop means the images were taken on; whether they can be read shows later through
    // the model's message.
    if (!model_->sent() && event->mimeData() && model_->addImages(*event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

}  // namespace varomel::app
