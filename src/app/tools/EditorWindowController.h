#pragma once

#include "app/commands/CommandRouter.h"
#include "app/kit/Dialogs.h"
#include "core/model/Path.h"
#include "core/settings/Settings.h"
#include "core/text/TextFile.h"
#include "core/text/TextFileError.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;

namespace varomel::app {

class EditorPrompts;
class ElidedLabel;
class FindBar;

// What an editor reaches outside itself. Empty members take the desktop's own.
struct EditorServices {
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
// read without asking, and reloads one that changed while it holds no unsaved edits.
class EditorWindowController : public QWidget, public CommandHandler {
    Q_OBJECT
public:
    // Opens `url` for editing: in the external editor when the settings say so, in the default
    // application when it is not text, in the editor that already has it, or in a new editor. A
    // file whose last save was killed while it wrote is first offered its earlier text back.
    static void edit(const Path& url, QWidget* window, const EditorServices& services = {});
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
    EditorWindowController(Path url, LoadedText loaded, const EditorServices& services);
    // Loads the file and shows it in a new editor.
    static void loadAndShow(const Path& url, QWidget* window, const EditorServices& services);
    static void refuse(const Path& url, const TextFileError& error, QWidget* window, const EditorServices& services);
    void buildUI(const std::string& text);
    void updateTitle();
    void saved(const FileStamp& stamp);
    void write(const std::optional<FileStamp>& expected, std::function<void(bool)> done, bool overwriteReadOnly = false);
    void resolveExternalChange(bool missing, std::function<void(bool)> done);
    void resolveReadOnly(const std::optional<FileStamp>& expected, std::function<void(bool)> done);
    void setUnsavedEdits(bool edited);
    EditorPrompts& prompts() const;

    Path url_;
    TextEncodingKind encoding_;
    LineEnding lineEnding_;
    bool mixedLineEndings_;
    std::optional<FileStamp> stamp_;
    EditorServices services_;
    QPlainTextEdit* textView_ = nullptr;
    ElidedLabel* statusLabel_ = nullptr;
    FindBar* findBar_ = nullptr;
    bool applying_ = false;  // the text is being put in, not edited
    bool asking_ = false;    // a close question is open
};

}  // namespace varomel::app
