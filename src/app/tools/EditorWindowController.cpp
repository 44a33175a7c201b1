/*
 * Opens files for plain-text editing, one top-level window per file, and carries their text from
 * disk to the widget and back. `edit` picks the route for a file; a small one is read before its
 * window exists, a larger one on a background thread that posts progress and the finished document
 * back to the application's thread. Both end in `takeText`, which stores the encoding, line
 * ending, stamp and folder that later saves depend on. Questions are answered through callbacks,
 * so save and close continue in a `done` function, and the window may be gone by then, which is
 * why callbacks hold it in a `QPointer`. Open windows are listed in one shared registry.
 */
#include "app/tools/EditorWindowController.h"
#include "app/commands/Commands.h"

#include "app/errors/ErrorPresenter.h"
#include "app/kit/BackgroundPool.h"
#include "app/kit/DialogAnswerer.h"
#include "app/kit/ElidedLabel.h"
#include "app/platform/MimeFileTypes.h"
#include "app/platform/OpenWith.h"
#include "app/platform/Programs.h"
#include "app/tools/EditorDocument.h"
#include "app/tools/EditorPrompts.h"
#include "app/tools/FindBar.h"
#include "app/tools/MonospaceFont.h"
#include "app/tools/ViewerWindowController.h"
#include "app/tools/WindowFrame.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace varomel::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The open editors in the order they were opened. The pointers own nothing: a window deletes
// itself on close, and takes itself out in `closeEvent` and again in its destructor.
std::vector<EditorWindowController*>& registry() {
    static std::vector<EditorWindowController*> editors;
    return editors;
}

// Bytes read to judge a file whose name does not tell; a longer file is judged by its beginning
// alone.
constexpr std::int64_t kSampleSize = 65'536;
// A file up to this size is read before its window shows, too fast for anyone to wait; a larger
// one is read on a background thread while its window shows how far it got.
constexpr std::int64_t kReadAtOnce = 262'144;
// How often the window hears how far the reading got.
constexpr std::chrono::milliseconds kProgressInterval(100);

// A file's name as it goes into a sentence.
std::string shownName(const Path& url) { return DisplayText::isolatedArgument(DisplayText::visibleName(url.filename().native())); }

// "." and ".." taken out, as the path reads: two spellings of one place compare equal.
Path standardized(const Path& url) { return std::filesystem::absolute(url).lexically_normal(); }

// Fills the empty functions once, at the start of `edit`, so that later code such as `refuse` can
// call them without a check. `prompts` and `router` stay as given, because they are tested for
// null where they are used.
EditorServices completed(EditorServices services) {
    if (!services.openDefault) services.openDefault = [](const Path& file, std::string& error) { return OpenWith::openWithDefault(file, error); };
    if (!services.startProgram)
        services.startProgram = [](const Path& program, const Path& file, std::string& error) {
            return Programs::startDetached(program, {file}, error);
        };
    // Holds its own share of the settings, so the function stays usable however long it outlives
    // the services it was made from.
    if (!services.view)
        services.view = [settings = services.settings](const Path& file) { ViewerWindowController::open(file, settings); };
    return services;
}

// Calling an empty `std::function` throws, and `save` and `saveAs` run without a `done` when a
// shortcut or command starts them.
void finish(const std::function<void(bool)>& done, bool result) {
    if (done) done(result);
}

}  // namespace

const std::vector<EditorWindowController*>& EditorWindowController::openEditors() { return registry(); }

// The name is asked first, so a file whose name settles the matter is not read at all.
bool EditorWindowController::isProbablyText(const Path& url) {
    if (auto named = nameMeansText(url.filename())) return *named;
    // The name does not tell: look at the first bytes. A file that cannot be read counts as text,
    // so that the load says what is wrong with it.
    try {
        const auto head = TextFile::readHead(url, kSampleSize);
        // The second argument says the sample was cut short. A 100,000-byte file gives only its
        // first 65,536 bytes, and such a cut can fall in the middle of a multi-byte character.
        return TextFile::classify(TextFile::Bytes(head.bytes), !head.isWhole) != TextClassification::binary();
    } catch (const std::exception&) {
        return true;
    }
}

// The order of the steps decides the result: the external editor comes before the text check and
// so also gets binary files, and an open editor is looked for before an interrupted save is
// offered. When the settings ask for an external editor but name none, the file goes on to the
// built-in one.
void EditorWindowController::edit(const Path& url, QWidget* window, const EditorServices& given) {
    const EditorServices services = completed(given);
    if (services.settings->useExternalEditor()) {
        if (auto program = services.settings->externalEditor()) {
            std::string error;
            // The path is made absolute because a relative one would mean another file to a
            // program running in a different folder.
            if (!services.startProgram(*program, std::filesystem::absolute(url), error))
                ErrorPresenter::presentMessage(services.dialogs, L("The external editor couldn’t open “%@”.", shownName(url)),
                                               error, window);
            return;
        }
    }
    if (!isProbablyText(url)) {
        std::string error;
        if (!services.openDefault(std::filesystem::absolute(url), error))
            ErrorPresenter::presentMessage(services.dialogs, L("“%@” couldn’t be opened.", shownName(url)),
                                           L("No application is set to open this kind of document."), window);
        return;
    }
    // Both sides are normalized by spelling, so `/a/b/../c.txt` finds the editor that holds
    // `/a/c.txt`. The editor's current `url_` is compared, which Save As may have changed since
    // the window opened.
    const Path wanted = standardized(url);
    for (auto* editor : registry()) {
        if (standardized(editor->url_) == wanted) {
            editor->show();
            editor->raise();
            editor->activateWindow();
            return;
        }
    }
    std::optional<Path> kept;
    try {
        kept = TextFile::interruptedSave(url);
    } catch (const std::exception&) {
        // Nothing to offer; the load says what is wrong with the file, if anything.
    }
    if (!kept) return loadAndShow(url, window, services);

    // A save of this file was killed while it wrote the new text: the file may hold part of the
    // new text and part of the old, and the old text was kept beside it.
    EditorPrompts::Prompt prompt;
    prompt.warning = true;
    prompt.message = L("A save of “%@” was interrupted.", shownName(url));
    prompt.detail = L("The file may hold part of the new text and part of the old. Its text from before that save was "
                      "kept, and can be put back.");
    prompt.buttons = {L("Put Back Earlier Text"), L("Keep Current Text"), L("Cancel")};
    // No editor exists yet, so the member `prompts()` cannot be used and its choice is repeated
    // here.
    EditorPrompts& prompts = services.prompts ? *services.prompts : EditorPrompts::dialogs();
    // The answer is the index into `buttons`: 0 puts the earlier text back, 1 keeps the current
    // text, 2 cancels. The path and services are copied and the window is held weakly, since the
    // caller's references may have ended when the answer comes.
    prompts.ask(prompt, window, [url, copy = *kept, window = QPointer<QWidget>(window), services](int answer) {
        // Cancel leaves before either call, so the file and the kept copy stay as they are and the
        // question can come up again.
        if (answer == 2) return;
        try {
            if (answer == 0) TextFile::restoreInterruptedSave(url, copy);
            else TextFile::forgetInterruptedSave(copy);
        } catch (const std::exception& error) {
            ErrorPresenter::presentError(services.dialogs, error,
                                         answer == 0 ? L("The earlier text of “%@” couldn’t be put back.", shownName(url))
                                                     : L("“%@” couldn’t be opened for editing.", shownName(url)),
                                         window);
            return;
        }
        loadAndShow(url, window, services);
    });
}

// Chooses by size. A file of exactly 262,144 bytes is read here and one of 300,000 in the
// background; one above `editSizeLimit`, or one without a stamp, also goes to the direct load,
// whose exception then supplies the message.
void EditorWindowController::loadAndShow(const Path& url, QWidget* window, const EditorServices& services) {
    // The size alone refuses a file too large, before any window opens.
    if (const auto onDisk = TextFile::stamp(url); onDisk && onDisk->size > kReadAtOnce && onDisk->size <= TextFile::editSizeLimit) {
        // Registered and shown before the reading starts, so that progress is visible and a second
        // `edit` of the same file finds this window instead of reading it again.
        opened(new EditorWindowController(url, services))->load(window);
        return;
    }
    LoadedText loaded;
    try {
        // Read before the editor is constructed, so a file that cannot be loaded never flashes up
        // an empty window.
        loaded = TextFile::load(url, TextFile::editSizeLimit);
    } catch (...) {
        failed(url, std::current_exception(), window, services);
        return;
    }
    auto* editor = new EditorWindowController(url, services);
    QTextDocument* document = EditorDocument::make(loaded.text, editor->textView_->font(), {});
    // The text goes in before `opened` shows the window, so this path never displays the loading
    // row.
    editor->takeText(std::move(loaded), document);
    opened(editor);
}

// Both loading paths register here. Appending keeps the registry oldest first, the order in which
// `confirmCloseAll` asks.
EditorWindowController* EditorWindowController::opened(EditorWindowController* editor) {
    registry().push_back(editor);
    editor->show();
    editor->raise();
    editor->activateWindow();
    return editor;
}

// Takes the exception as a pointer so that a failure caught on the background thread and one
// caught in `loadAndShow` are sorted by type in the same place.
void EditorWindowController::failed(const Path& url, const std::exception_ptr& failure, QWidget* window,
                                    const EditorServices& services) {
    try {
        std::rethrow_exception(failure);
    } catch (const TextFileError& error) {
        refuse(url, error, window, services);
    } catch (const std::exception& error) {
        ErrorPresenter::presentError(services.dialogs, error, L("“%@” couldn’t be opened for editing.", shownName(url)), window);
    }
}

void EditorWindowController::load(QPointer<QWidget> window) {
    setLoading(true);
    // Shared rather than a plain member: the reading thread may still look at the flag after the
    // window that set it has been deleted.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stopLoading_ = stop;
    QPointer<EditorWindowController> self(this);
    QThread* home = thread();
    // The path and font are copied on the window's thread, so the background work reads no member
    // of the editor. `self` is only looked into by the closures posted back, never on the reading
    // thread.
    runInBackground([self, stop, home, window, url = url_, font = textView_->font()] {
        LoadedText loaded;
        QTextDocument* document = nullptr;
        std::exception_ptr failure;
        try {
            loaded = TextFile::load(url, TextFile::editSizeLimit);
            auto told = std::chrono::steady_clock::now();
            // The callback does two jobs: returning false asks the building to stop once the
            // window has closed, and at most once every 100 ms it posts the share done so far.
            document = EditorDocument::make(loaded.text, font, [&](double share) {
                if (stop->load()) return false;
                if (const auto now = std::chrono::steady_clock::now(); now - told >= kProgressInterval) {
                    told = now;
                    // Widgets may only be touched on the application's thread. Whether the window
                    // still exists is checked there, when the closure runs, because it can close
                    // while the report is waiting.
                    runOnThreadOf(QCoreApplication::instance(), [self, share] {
                        if (self) self->showProgress(share);
                    });
                }
                return true;
            });
            loaded.text = std::string();  // the document holds it now
        } catch (...) {
            failure = std::current_exception();
        }
        // The window's thread takes the document; it was never seen on this one by anyone else.
        if (document) document->moveToThread(home);
        // Success and failure both come back through this one closure. It is `mutable` so that
        // `loaded` can be moved on into `takeText`.
        runOnThreadOf(QCoreApplication::instance(), [self, window, document, failure, loaded = std::move(loaded)]() mutable {
            // The window went while the file was read: no one waits for the text or its failure.
            if (!self) {
                // No text view has taken the document yet, so nothing else would free it.
                delete document;
                return;
            }
            if (failure) {
                // Closing makes the window delete itself, so the path and services the alert needs
                // are copied first. The alert goes over the window the user started from, not over
                // the one being closed.
                const Path url = self->url_;
                const EditorServices services = self->services_;
                self->setLoading(false);
                self->close();
                failed(url, failure, window, services);
                return;
            }
            if (document) self->takeText(std::move(loaded), document);
        });
    });
}

void EditorWindowController::setLoading(bool loading) {
    loading_ = loading;
    textView_->setReadOnly(loading);
    loadingRow_->setVisible(loading);
    if (loading) {
        // An empty range makes Qt show a busy indicator until `showProgress` sets a real one with
        // the first share.
        progress_->setRange(0, 0);
        statusLabel_->setFullText(q(L("Loading…")));
    }
}

void EditorWindowController::showProgress(double share) {
    // A report that arrives after loading has ended must not change the bar any more.
    if (!loading_) return;
    progress_->setRange(0, 1000);
    // The bar counts in thousandths: a share of 0.25 becomes 250. Clamping keeps a rounding error
    // just above 1 within the range.
    progress_->setValue(static_cast<int>(std::clamp(share, 0.0, 1.0) * 1000));
}

// The last step of both loading paths. What is stored here is what `write` later passes to the
// save, so it has to describe the same reading as the document.
void EditorWindowController::takeText(LoadedText loaded, QTextDocument* document) {
    encoding_ = loaded.encoding;
    lineEnding_ = loaded.lineEnding;
    mixedLineEndings_ = loaded.hasMixedLineEndings;
    stamp_ = loaded.stamp;
    folder_ = PathTools::resolvedIdentity(url_.parent_path());
    readOnly_ = loaded.readOnly;
    applying_ = true;
    EditorDocument::install(document, textView_);
    applying_ = false;
    // Connected only once the document is in, so putting it in does not mark the file as edited.
    // `applying_` does the same for the later reload in `checkOutsideChange`.
    connect(textView_, &QPlainTextEdit::textChanged, this, [this] {
        if (!applying_) setUnsavedEdits(true);
    });
    setLoading(false);
    updateTitle();
}

void EditorWindowController::refuse(const Path& url, const TextFileError& error, QWidget* window,
                                    const EditorServices& services) {
    const std::string message = L("“%@” can’t be edited as plain text.", shownName(url));
    // With an answerer set, only the message is handed over; no box is built and neither of the
    // two offers is made.
    if (DialogAnswerer* answerer = services.dialogs.answerer()) {
        answerer->alert(message);
        return;
    }
    QMessageBox* box = Dialogs::makeAlert(
        message, error.message() + "\n\n" + L("You can view it with F3 or open it in its default application."), window);
    QAbstractButton* openDefault = box->addButton(q(L("Open in Default App")), QMessageBox::AcceptRole);
    QAbstractButton* view = box->addButton(q(L("View (F3)")), QMessageBox::AcceptRole);
    box->setDefaultButton(static_cast<QPushButton*>(box->addButton(q(L("Cancel")), QMessageBox::RejectRole)));
    // Both offers have the accept role, so the clicked button itself tells them apart. Cancel
    // matches neither, and nothing more happens.
    Dialogs::show(box, [box, openDefault, view, url, services](int) {
        std::string ignored;
        if (box->clickedButton() == openDefault) services.openDefault(std::filesystem::absolute(url), ignored);
        else if (box->clickedButton() == view) services.view(url);
    });
}

// Asks one editor at a time, each answer starting the next step. With A unedited and B and C
// edited, step 0 skips to B, a yes runs step 2 for C, and a yes there reaches index 3, the end,
// which answers true. No window is closed here; that is left to the caller.
void EditorWindowController::confirmCloseAll(std::function<void(bool)> done) {
    // A copy with weak pointers, because windows can close, and so leave the registry, while a
    // question is open.
    std::vector<QPointer<EditorWindowController>> editors(registry().begin(), registry().end());
    auto step = std::make_shared<std::function<void(size_t)>>();
    *step = [editors, step, done = std::move(done)](size_t i) {
        while (i < editors.size() && (!editors[i] || !editors[i]->hasUnsavedEdits())) ++i;
        if (i == editors.size()) {
            finish(done, true);
            *step = nullptr;  // breaks the cycle of the closure holding itself
            return;
        }
        EditorWindowController* editor = editors[i];
        // Brought to the front so that the question appears with the text it is about.
        editor->show();
        editor->raise();
        editor->activateWindow();
        editor->confirmClose([step, i, done](bool ok) {
            if (!ok) {
                finish(done, false);
                *step = nullptr;
                return;
            }
            (*step)(i + 1);
        });
    };
    (*step)(0);
}

EditorWindowController::EditorWindowController(Path url, const EditorServices& services)
    : QWidget(nullptr, Qt::Window), url_(std::move(url)), services_(services) {
    // The window has no parent and owns itself: Qt deletes it after an accepted close, and no
    // other code here may delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 680);
    buildUI();
    updateTitle();
    WindowFrame::keep(this, "Editor", services_.settings);
    if (services_.router) services_.router->setWindowHandler(this, this);
}

EditorWindowController::~EditorWindowController() {
    // A window can be destroyed without a close event, so it is removed here too. After a normal
    // close it is already out and this erases nothing.
    auto& editors = registry();
    editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
}

EditorPrompts& EditorWindowController::prompts() const { return services_.prompts ? *services_.prompts : EditorPrompts::dialogs(); }

// Builds the column from top to bottom: text, find bar, loading row, status line. Only the text
// has a stretch factor, so it takes the spare height. The text view must exist before the find
// bar, which is given it.
void EditorWindowController::buildUI() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(3);
    textView_ = new QPlainTextEdit(this);
    textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setFont(monospaceFont(12));
    textView_->document()->setDocumentMargin(6);
    column->addWidget(textView_, 1);
    findBar_ = new FindBar(textView_, this);
    column->addWidget(findBar_);
    loadingRow_ = new QWidget(this);
    auto* loadingLine = new QHBoxLayout(loadingRow_);
    loadingLine->setContentsMargins(8, 0, 8, 0);
    progress_ = new QProgressBar(loadingRow_);
    progress_->setTextVisible(false);
    loadingLine->addWidget(progress_, 1);
    auto* cancel = new QPushButton(q(L("Cancel")), loadingRow_);
    cancel->setAutoDefault(false);
    // Cancelling the loading is just closing the window; `closeEvent` then raises the flag that
    // stops the reading.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    loadingLine->addWidget(cancel);
    loadingRow_->hide();
    column->addWidget(loadingRow_);
    statusLabel_ = new ElidedLabel(this);
    statusLabel_->setContentsMargins(8, 0, 8, 0);
    column->addWidget(statusLabel_);

    auto shortcut = [this](const QKeySequence& key, auto action) {
        connect(new QShortcut(key, this), &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence::Save, [this] { save(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { saveAs(); });
    textView_->setFocus();
}

std::string EditorWindowController::text() const {
    // Read block by block: the document's own plain text turns no-break spaces into spaces and
    // line separators into line feeds, and a save would change them.
    std::string out;
    for (QTextBlock block = textView_->document()->begin(); block.isValid(); block = block.next()) {
        // A line feed goes before every block but the first, so blocks "a", "b" and "" give
        // "a\nb\n": a final line feed survives, and none is added.
        if (block != textView_->document()->begin()) out += '\n';
        out += block.text().toStdString();
    }
    return out;
}

QString EditorWindowController::statusText() const { return statusLabel_->fullText(); }

// Qt's modified flag is the only record of unsaved edits: `hasUnsavedEdits` reads it back, and the
// title shows it.
void EditorWindowController::setUnsavedEdits(bool edited) { setWindowModified(edited); }

void EditorWindowController::updateTitle() {
    std::string title = Dialogs::withoutIsolation(DisplayText::visibleName(url_.filename().native()));
    if (readOnly_) title += " — " + L("Read-only");
    // Qt shows its modified mark in place of `[*]` while the window is flagged as modified, and
    // nothing otherwise.
    setWindowTitle(q(title) + QStringLiteral("[*]"));
    const std::string separator = " \u00B7 ";
    // Each part on its own, so that under right to left the parts keep their order.
    std::string status = readOnly_ ? DisplayText::isolatedArgument(L("Read-only")) + separator : std::string();
    status += DisplayText::isolatedArgument(displayName(encoding_)) + separator +
                         DisplayText::isolatedArgument(displayName(lineEnding_)) + separator +
                         DisplayText::displayPath(std::filesystem::absolute(url_).native());
    if (mixedLineEndings_) {
        std::string name(toRaw(lineEnding_));
        // `std::toupper` is undefined for negative values, so each character is taken as unsigned
        // first.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        status += separator + L("mixed line endings: saving converts them to %@", name);
    }
    // Its parts are all isolated, which leaves the line no direction of its own: it takes the
    // interface's, so that under right to left the encoding stands at the right.
    statusLabel_->setFullText(q(Dialogs::inInterfaceDirection(status)));
}

// The new stamp becomes the one to compare with; with the old one, the next activation would take
// this save for an outside change. The file was written with one line ending, so the mixed state
// ends as well.
void EditorWindowController::saved(const FileStamp& stamp) {
    stamp_ = stamp;
    mixedLineEndings_ = false;
    setUnsavedEdits(false);
    updateTitle();
}

// Saves, and turns the failures a user can decide about into questions that take over `done`;
// others are shown and answered with false. `expected` is the stamp the file should still have.
void EditorWindowController::write(const std::optional<FileStamp>& expected, std::function<void(bool)> done,
                                   bool overwriteReadOnly) {
    QPointer<EditorWindowController> self(this);
    try {
        saved(TextFile::save(text(), url_, encoding_, lineEnding_, expected, overwriteReadOnly, *FileSystem::system(), folder_));
        return finish(done, true);
    } catch (const TextFileError& error) {
        const bool changed = error.kind() == TextFileError::Case::modifiedOnDisk || error.kind() == TextFileError::Case::missingOnDisk;
        // Asks only when a stamp was expected. Overwrite comes back here with none, so the same
        // question cannot repeat itself.
        if (changed && expected) return resolveExternalChange(error.kind() == TextFileError::Case::missingOnDisk, std::move(done));
        if (error.kind() == TextFileError::Case::readOnly) return resolveReadOnly(expected, std::move(done));
        ErrorPresenter::presentError(services_.dialogs, error, L("“%@” couldn’t be saved.", shownName(url_)), this);
    } catch (const std::exception& error) {
        ErrorPresenter::presentError(services_.dialogs, error, L("“%@” couldn’t be saved.", shownName(url_)), this);
    }
    finish(done, false);
}

void EditorWindowController::save(std::function<void(bool)> done) {
    // Nothing of the file is in yet: a save would empty it.
    if (loading_) return finish(done, false);
    if (!mixedLineEndings_) return write(stamp_, std::move(done));
    EditorPrompts::Prompt prompt{L("This file has mixed line endings."),
                                 L("Saving will convert all line endings to %@.", displayName(lineEnding_)),
                                 {L("Save"), L("Cancel")}};
    QPointer<EditorWindowController> self(this);
    prompts().ask(prompt, this, [self, done = std::move(done)](int answer) {
        if (!self || answer != 0) return finish(done, false);
        // Uses the stamp held when the answer comes, not the one from when the question was asked,
        // in case the file was reloaded in between.
        self->write(self->stamp_, done);
    });
}

// Both button lists keep the same order, so one callback serves them: 0 is Save As, 1 writes
// anyway, 2 cancels.
void EditorWindowController::resolveExternalChange(bool missing, std::function<void(bool)> done) {
    EditorPrompts::Prompt prompt;
    prompt.warning = true;
    if (missing) {
        prompt.message = L("“%@” was moved or deleted by another application.", shownName(url_));
        prompt.detail = L("Save to recreate it at its original location, or use Save As to choose another location.");
        prompt.buttons = {L("Save As…"), L("Save"), L("Cancel")};
    } else {
        prompt.message = L("“%@” was changed by another application.", shownName(url_));
        prompt.detail = L("Saving now would replace the newer version on disk. Use Save As to keep both, or overwrite it "
                          "deliberately.");
        prompt.buttons = {L("Save As…"), L("Overwrite"), L("Cancel")};
    }
    QPointer<EditorWindowController> self(this);
    prompts().ask(prompt, this, [self, done = std::move(done)](int answer) {
        if (!self || answer == 2) return finish(done, false);
        if (answer == 0) return self->saveAs(done);
        // No stamp is passed, which accepts the state on disk, but permission to overwrite a
        // read-only file is not given along with it: that still leads to its own question.
        self->write(std::nullopt, done);
    });
}

// Only a user who may write any file gets here: the file's mode says no one may change it.
void EditorWindowController::resolveReadOnly(const std::optional<FileStamp>& expected, std::function<void(bool)> done) {
    EditorPrompts::Prompt prompt;
    prompt.warning = true;
    prompt.message = L("“%@” is read-only.", shownName(url_));
    prompt.detail = L("Its permissions let no one change it. Overwrite it anyway, or use Save As to keep your changes "
                      "in another file.");
    prompt.buttons = {L("Save As…"), L("Overwrite"), L("Cancel")};
    QPointer<EditorWindowController> self(this);
    prompts().ask(prompt, this, [self, expected, done = std::move(done)](int answer) {
        if (!self || answer == 2) return finish(done, false);
        if (answer == 0) return self->saveAs(done);
        // `expected` is passed on unchanged: agreeing to overwrite a read-only file does not also
        // agree to replace a version changed by someone else.
        self->write(expected, done, true);
    });
}

void EditorWindowController::saveAs(std::function<void(bool)> done) {
    if (loading_) return finish(done, false);
    QPointer<EditorWindowController> self(this);
    prompts().chooseSavePath(std::filesystem::absolute(url_), this, [self, done = std::move(done)](std::optional<Path> chosen) {
        if (!self || !chosen) return finish(done, false);
        try {
            // The stamp held so far describes the old file, so none is passed for the chosen one.
            const FileStamp stamp = TextFile::save(self->text(), *chosen, self->encoding_, self->lineEnding_, std::nullopt);
            // The editor moves to the new path only after the save succeeded; on failure it stays
            // tied to the old file. Path and folder change together, and before `saved`, which
            // builds the title from `url_`.
            self->url_ = *chosen;
            self->folder_ = PathTools::resolvedIdentity(chosen->parent_path());
            self->saved(stamp);
            return finish(done, true);
        } catch (const std::exception& error) {
            ErrorPresenter::presentError(self->services_.dialogs, error, L("The file couldn’t be saved."), self);
        }
        finish(done, false);
    });
}

void EditorWindowController::confirmClose(std::function<void(bool)> done) {
    if (!hasUnsavedEdits()) return finish(done, true);
    EditorPrompts::Prompt prompt{L("Do you want to save the changes to “%@”?", shownName(url_)),
                                 L("Your changes will be lost if you don’t save them."),
                                 {L("Save"), L("Cancel"), L("Don’t Save")}};
    QPointer<EditorWindowController> self(this);
    prompts().ask(prompt, this, [self, done = std::move(done)](int answer) {
        if (!self) return finish(done, false);
        // The result of the save becomes the answer, so a save that fails or is cancelled also
        // keeps the window open.
        if (answer == 0) return self->save(done);
        if (answer == 2) {
            // Dropping the flag lets the following `close()` pass `closeEvent` without asking a
            // second time.
            self->setUnsavedEdits(false);
            return finish(done, true);
        }
        finish(done, false);
    });
}

// Closing with unsaved edits takes two passes. The first refuses the event and asks; a yes leaves
// no unsaved edits, and the `close()` in the callback starts a second pass that goes through.
void EditorWindowController::closeEvent(QCloseEvent* event) {
    if (hasUnsavedEdits()) {
        event->ignore();
        // Another attempt to close while the question is open is refused without asking twice.
        if (asking_) return;
        asking_ = true;
        QPointer<EditorWindowController> self(this);
        confirmClose([self](bool ok) {
            if (!self) return;
            self->asking_ = false;
            if (ok) self->close();
        });
        return;
    }
    if (stopLoading_) stopLoading_->store(true);
    auto& editors = registry();
    // Removed now rather than only in the destructor, because Qt deletes the window later and
    // until then `edit` could find a window that is already closing.
    editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
    QWidget::closeEvent(event);
}

void EditorWindowController::keyPressEvent(QKeyEvent* event) {
    // Escape goes to the find bar first, and on to the base class only when `close()` there
    // returns false.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && findBar_->close()) return;
    QWidget::keyPressEvent(event);
}

void EditorWindowController::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Qt sends this event both when the window gains and when it loses activation; only the gain
    // leads to a check.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) checkOutsideChange();
}

void EditorWindowController::checkOutsideChange() {
    if (loading_ || hasUnsavedEdits()) return;  // the next save meets the change through the stamp
    const auto now = TextFile::stamp(url_);
    // A file without a stamp, such as a deleted one, leaves the text in place, and an equal stamp
    // avoids reading the file again.
    if (!now || now == stamp_) return;
    LoadedText loaded;
    try {
        loaded = TextFile::load(url_, TextFile::editSizeLimit);
    } catch (const std::exception&) {
        return;  // tried again at the next activation
    }
    const int position = textView_->textCursor().position();
    // One undoable edit, so that Undo brings back the text as it was before the reload, and no
    // earlier edit is replayed onto text it was not made in.
    applying_ = true;
    QTextCursor all(textView_->document());
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.insertText(q(loaded.text));
    all.endEditBlock();
    applying_ = false;
    QTextCursor caret(textView_->document());
    // `characterCount` includes the closing paragraph mark, so the last valid position is one
    // less. With the caret at 500 and a new text of 120 characters the count is 121, and the caret
    // lands at 120.
    caret.setPosition(std::min(position, textView_->document()->characterCount() - 1));
    textView_->setTextCursor(caret);

    encoding_ = loaded.encoding;
    lineEnding_ = loaded.lineEnding;
    mixedLineEndings_ = loaded.hasMixedLineEndings;
    // The stamp comes from the load, not from `now`: the file may have changed again between the
    // two, and the stamp has to match the text that was read.
    stamp_ = loaded.stamp;
    folder_ = PathTools::resolvedIdentity(url_.parent_path());
    setUnsavedEdits(false);
    updateTitle();
    // `updateTitle` has just written the normal status. The notice goes in front of it, and the
    // tooltip keeps the plain status, since the longer line may be elided.
    const QString status = statusLabel_->fullText();
    statusLabel_->setFullText(q(L("Reloaded: the file was changed by another application.")) + QLatin1Char(' ') + status);
    statusLabel_->setToolTip(status);
}

bool EditorWindowController::handlesCommand(const QString& id) const {
    return Commands::isOwnedBy(id, CommandOwner::editor);
}

// Expects an id that `handlesCommand` accepted. Anything but `saveDocument` runs Save As, so a
// further command owned by the editor needs its own branch here.
void EditorWindowController::performCommand(const QString& id, const CommandSender&) {
    if (id == Commands::saveDocument) save();
    else saveAs();
}

}  // namespace varomel::app
