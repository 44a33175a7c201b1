#pragma once

#include "app/commands/CommandRouter.h"
#include "app/kit/Dialogs.h"
#include "core/model/Path.h"
#include "core/settings/Settings.h"
#include "core/text/TextFile.h"
#include "core/text/TextFileError.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QProgressBar;
class QTextDocument;

namespace varomel::app {

class EditorPrompts;
class ElidedLabel;
class FindBar;

// What an editor reaches outside itself. Empty members take the desktop's own, but for the
// settings, which are never left out.
struct EditorServices {
    explicit EditorServices(std::shared_ptr<Settings> settings) : settings(std::move(settings)) {}

    // The refusal alert and the failure alerts.
    Dialogs dialogs = Dialogs();
    // The editor's own questions and its Save As dialog; none: the real dialogs.
    EditorPrompts* prompts = nullptr;
    // Opens a file with its default application; false with the reason when it cannot.
    std::function<bool(const Path& file, std::string& error)> openDefault;
    // Starts the external editor with the file as its one argument, without a shell.
    std::function<bool(const Path& program, const Path& file, std::string& error)> startProgram;
    // Opens the file in the viewer.
    std::function<void(const Path& file)> view;
    // Where the menu bar's commands reach the editor (Save, Undo, Close …); none: only its own
    // keys and buttons act.
    QPointer<CommandRouter> router;
    // Which editor to use, and where the window keeps its frame.
    std::shared_ptr<Settings> settings;
};

// The plain-text editor: one window per file, any number at once. It edits UTF-8 (with or without
// its mark) and marked UTF-16 up to 32 MiB, shows line feeds only, and saves in the file's own
// encoding and dominant line ending. It never replaces a file that changed on disk since it was
// read without asking, and reloads one that changed while it holds no unsaved edits. A large file
// is read on a background thread while its window shows how far it got; the text can be edited
// once all of it is in.
class EditorWindowController : public QWidget, public CommandHandler {
    Q_OBJECT
public:
    // Opens `url` for editing: in the external editor when the settings say so, in the default
    // application when it is not text, in the editor that already has it, or in a new editor. A
    // file whose last save was killed while it wrote is first offered its earlier text back.
    static void edit(const Path& url, QWidget* window, const EditorServices& services);
    // Asks every editor with unsaved edits, oldest first, whether to save; false as soon as one is
    // cancelled (the later ones are not asked). Before quitting.
    static void confirmCloseAll(std::function<void(bool)> done);
    // Whether `text` (a file's name, for its type, and its first bytes when the name does not
    // tell) is worth opening in the editor.
    static bool isProbablyText(const Path& url);
    static const std::vector<EditorWindowController*>& openEditors();

    ~EditorWindowController() override;

    const Path& url() const { return url_; }
    TextEncodingKind encoding() const { return encoding_; }
    LineEnding lineEnding() const { return lineEnding_; }
    bool hasMixedLineEndings() const { return mixedLineEndings_; }
    bool hasUnsavedEdits() const { return isWindowModified(); }
    // The file is still being read; nothing can be typed or saved yet.
    bool isLoading() const { return loading_; }
    // The file's permissions keep a save from writing it.
    bool isReadOnly() const { return readOnly_; }
    QPlainTextEdit* textView() const { return textView_; }
    QString statusText() const;
    // The text exactly as it is saved: line feeds between lines, every other character kept.
    std::string text() const;

    void save(std::function<void(bool)> done = {});
    void saveAs(std::function<void(bool)> done = {});
    // Closing: asks about unsaved edits; true when the window may close.
    void confirmClose(std::function<void(bool)> done);
    // Reloads a file that changed on disk, unless there are unsaved edits. Runs whenever the
    // window becomes active.
    void checkOutsideChange();

    bool handlesCommand(const QString& id) const override;
    void performCommand(const QString& id, const CommandSender& sender) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    EditorWindowController(Path url, const EditorServices& services);
    static EditorWindowController* opened(EditorWindowController* editor);
    // Loads the file and shows it in a new editor.
    static void loadAndShow(const Path& url, QWidget* window, const EditorServices& services);
    static void refuse(const Path& url, const TextFileError& error, QWidget* window, const EditorServices& services);
    // Tells why the file could not be opened: a refusal, or the failure to read it.
    static void failed(const Path& url, const std::exception_ptr& failure, QWidget* window, const EditorServices& services);
    void buildUI();
    // Reads the file on a background thread and puts its text in when all of it is read; a
    // failure closes the window and is told over `window`.
    void load(QPointer<QWidget> window);
    void setLoading(bool loading);
    void showProgress(double share);
    void takeText(LoadedText loaded, QTextDocument* document);
    void updateTitle();
    void saved(const FileStamp& stamp);
    void write(const std::optional<FileStamp>& expected, std::function<void(bool)> done, bool overwriteReadOnly = false);
    void resolveExternalChange(bool missing, std::function<void(bool)> done);
    void resolveReadOnly(const std::optional<FileStamp>& expected, std::function<void(bool)> done);
    void setUnsavedEdits(bool edited);
    EditorPrompts& prompts() const;

    Path url_;
    TextEncodingKind encoding_ = TextEncodingKind::utf8;
    LineEnding lineEnding_ = LineEnding::lf;
    bool mixedLineEndings_ = false;
    std::optional<FileStamp> stamp_;
    // The folder the file was read from: a save never writes into another put under its path.
    std::optional<FileIdentity> folder_;
    EditorServices services_;
    bool readOnly_ = false;
    QPlainTextEdit* textView_ = nullptr;
    QWidget* loadingRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    ElidedLabel* statusLabel_ = nullptr;
    FindBar* findBar_ = nullptr;
    bool applying_ = false;  // the text is being put in, not edited
    bool asking_ = false;    // a close question is open
    bool loading_ = false;
    // Set when the window goes while its file is read: the reading stops.
    std::shared_ptr<std::atomic<bool>> stopLoading_;
};

}  // namespace varomel::app
