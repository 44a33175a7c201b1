/*
 * Shows the start of a file read-only, as decoded text or as a hex dump. open() brings forward the
 * registered viewer of an equal path or makes a new one, whose constructor builds the widgets,
 * loads and classifies the bytes, and then places the window. load() writes into the widgets, so
 * buildUI() has to run before it. render() fills the text area and the info line from the stored
 * bytes, so a switch of mode does not read the file's contents again.
 */
#include "app/tools/ViewerWindowController.h"

#include "app/kit/Dialogs.h"
#include "app/kit/ElidedLabel.h"
#include "app/kit/KeyText.h"
#include "app/kit/PlainText.h"
#include "app/kit/SegmentButton.h"
#include "app/tools/FindBar.h"
#include "app/tools/MonospaceFont.h"
#include "app/tools/WindowFrame.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace varomel::app {

namespace {


// Holds the viewers without owning them. closeEvent() and the destructor both take a viewer out,
// so no pointer here outlives its window.
std::vector<ViewerWindowController*>& registry() {
    static std::vector<ViewerWindowController*> viewers;
    return viewers;
}

const std::string kSeparator = " — ";

// The bytes as text in `encoding`, every invalid sequence shown as a replacement character.
QString lossy(const std::vector<std::uint8_t>& data, TextEncodingKind encoding) {
    // UTF-8 serves every kind but the two UTF-16 ones tested below.
    QStringConverter::Encoding qt = QStringConverter::Utf8;
    if (encoding == TextEncodingKind::utf16LE) qt = QStringConverter::Utf16LE;
    if (encoding == TextEncodingKind::utf16BE) qt = QStringConverter::Utf16BE;
    QStringDecoder decoder(qt, QStringConverter::Flag::Default);  // drops the byte order mark
    return decoder(QByteArrayView(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size())));
}

}  // namespace

ViewerWindowController* ViewerWindowController::open(const Path& url, std::shared_ptr<Settings> settings) {
    for (auto* viewer : registry()) {
        if (viewer->url_ == url) {
            viewer->show();
            viewer->raise();
            viewer->activateWindow();
            return viewer;
        }
    }
    auto* viewer = new ViewerWindowController(url, std::move(settings));
    registry().push_back(viewer);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}

const std::vector<ViewerWindowController*>& ViewerWindowController::openViewers() { return registry(); }

ViewerWindowController::ViewerWindowController(Path url, std::shared_ptr<Settings> settings)
    : QWidget(nullptr, Qt::Window), url_(std::move(url)) {
    // The window has no parent and deletes itself once it is closed, so a pointer got from open()
    // is good only until then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qs(Dialogs::withoutIsolation(DisplayText::visibleName(url_.filename().native()))));
    resize(900, 640);
    buildUI();
    load();
    // The size set above is just the default: a usable frame saved under "Viewer" replaces it
    // here.
    WindowFrame::keep(this, "Viewer", std::move(settings));
}

ViewerWindowController::~ViewerWindowController() {
    auto& viewers = registry();
    // Covers a viewer destroyed without a close event. After closeEvent() the pointer is already
    // gone, and erasing the empty range that remove() then leaves changes nothing.
    viewers.erase(std::remove(viewers.begin(), viewers.end(), this), viewers.end());
}

void ViewerWindowController::closeEvent(QCloseEvent* event) {
    // Out of the registry at once, so that opening the file again reads it anew.
    auto& viewers = registry();
    viewers.erase(std::remove(viewers.begin(), viewers.end(), this), viewers.end());
    QWidget::closeEvent(event);
}

void ViewerWindowController::keyPressEvent(QKeyEvent* event) {
    // Escape closes the find bar first, then the window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!findBar_->close()) close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ViewerWindowController::buildUI() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);

    auto* top = new QHBoxLayout();
    top->setContentsMargins(8, 0, 8, 0);
    infoLabel_ = new ElidedLabel(this);
    top->addWidget(infoLabel_, 1);

    modeControl_ = new QButtonGroup(this);
    modeControl_->setExclusive(true);
    auto* segments = new QHBoxLayout();
    segments->setSpacing(0);
    // The ids carry the mode: mode(), setMode() and load() all count on 0 being text and 1 being
    // hex.
    for (const auto& [title, id] : {std::pair{L("Text"), 0}, std::pair{L("Hex"), 1}}) {
        auto* segment = new SegmentPushButton(qs(title), this);
        segment->setCheckable(true);
        // Reached by Tab but not by a click, so switching with the mouse leaves the keyboard in
        // the text.
        segment->setFocusPolicy(Qt::TabFocus);
        modeControl_->addButton(segment, id);
        segments->addWidget(segment);
    }
    modeControl_->button(0)->setChecked(true);
    top->addLayout(segments);
    column->addLayout(top);
    // idClicked comes from the user's clicks and not from setChecked(), which is why setMode() and
    // load() call render() themselves.
    connect(modeControl_, &QButtonGroup::idClicked, this, [this] { render(); });
    // The switch is also a key, so that a file's bytes are a key away from its text.
    const QKeySequence switchKey(Qt::CTRL | Qt::Key_H);
    for (auto* segment : modeControl_->buttons())
        segment->setToolTip(KeyText::toolTip(qs(L("Switch between text and hex")), switchKey));
    connect(new QShortcut(switchKey, this), &QShortcut::activated, this,
            [this] { setMode(mode() == Mode::text ? Mode::hex : Mode::text); });

    textView_ = new QPlainTextEdit(this);
    textView_->setReadOnly(true);
    // Has to follow setReadOnly(), which resets the interaction flags to its own choice. The
    // keyboard flag lets the text be selected without a mouse.
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textView_->setFont(monospaceFont(12));
    textView_->document()->setDocumentMargin(6);
    textView_->setFrameShape(QFrame::NoFrame);
    column->addWidget(textView_, 1);

    findBar_ = new FindBar(textView_, this);
    column->addWidget(findBar_);

    textView_->setFocus();
}

void ViewerWindowController::load() {
    try {
        // Never blocks: a pipe, a device or a folder is refused before anything is read.
        TextFile::FileHead head = TextFile::readHead(url_, shownLimit);
        data_ = std::move(head.bytes);
        truncated_ = !head.isWhole;
    } catch (const std::exception& error) {
        const auto* own = dynamic_cast<const Error*>(&error);
        // The reason takes the place of the text and the info line shows the path alone. data_
        // stays empty and the classification stays binary.
        textView_->setPlainText(qs(own ? own->message() : error.what()));
        infoLabel_->setFullText(qs(DisplayText::displayPath(url_.native())));
        return;
    }
    classification_ = TextFile::classify(TextFile::Bytes(data_), truncated_);
    // A file without a recognised text encoding opens as hex; the user can still switch it to
    // text.
    modeControl_->button(classification_.textEncoding() ? 0 : 1)->setChecked(true);
    render();
}

ViewerWindowController::Mode ViewerWindowController::mode() const {
    // Any id but 1 counts as text, even the -1 of a group with nothing checked.
    return modeControl_->checkedId() == 1 ? Mode::hex : Mode::text;
}

void ViewerWindowController::setMode(Mode mode) {
    // The checked button is the only record of the mode, so it has to change before render() reads
    // it.
    modeControl_->button(mode == Mode::hex ? 1 : 0)->setChecked(true);
    render();
}

QString ViewerWindowController::infoText() const { return infoLabel_->fullText(); }

void ViewerWindowController::render() {
    // The size is asked of the disk at each render and may differ from what was read. For a 20 MiB
    // file the line gives the full size and then says that the first 8,388,608 bytes are shown.
    // When the file can't be examined, the number of bytes read stands in.
    const auto onDisk = TextFile::stamp(url_);
    const std::int64_t size = onDisk ? onDisk->size : static_cast<std::int64_t>(data_.size());
    std::string line = DisplayText::displayPath(url_.native()) + kSeparator + DisplayText::byteCount(size);
    if (truncated_) line += kSeparator + L("showing the first %@", DisplayText::byteCount(shownLimit));

    const TextFile::Bytes bytes(data_);
    if (mode() == Mode::text) {
        if (auto encoding = classification_.textEncoding()) {
            // A prefix may end inside a character; that character is left out rather than
            // turning the whole text into replacement characters.
            auto text = TextFile::decode(bytes, *encoding, truncated_);
            // The strict decoding comes first. When it gives nothing, the same encoding is used
            // again with replacement characters, so the view still shows something.
            textView_->setPlainText(text ? qs(*text) : lossy(data_, *encoding));
            line += kSeparator + DisplayText::isolatedArgument(displayName(*encoding));
        } else {
            // Reached when the user picks Text for a file that load() opened as hex.
            textView_->setPlainText(lossy(data_, TextEncodingKind::utf8));
            line += kSeparator + L("not valid UTF-8: shown with replacement characters (read-only)");
        }
    } else {
        textView_->setPlainText(qs(TextFile::hexDump(bytes, hexLimit)));
        // The note appears only when the dump leaves bytes out: data of exactly 1,048,576 bytes is
        // dumped whole, one byte more brings the note. A file over 8 MiB gets this note as well as
        // the one about the first part.
        if (data_.size() > hexLimit) line += kSeparator + L("hex view limited to 1 MB");
    }
    infoLabel_->setFullText(qs(line));
}

}  // namespace varomel::app
