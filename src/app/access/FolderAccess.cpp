/*
 * Checks and extends the folders the application may open. Both requestAccess and the short
 * chooseAndGrant lead to the long chooseAndGrant, which answers at once outside a sandbox or with
 * an answerer, and otherwise when the folder panel closes. A chosen folder is granted first and
 * reported second, so a callback can already rely on the grant.
 */
#include "app/access/FolderAccess.h"

#include "app/kit/DialogAnswerer.h"
#include "app/kit/Dialogs.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/paths/PathTools.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>


namespace varomel::app::FolderAccess {

namespace {

// A path with no last component is shown whole, so the message still names something.
std::string shownName(const Path& url) {
    auto name = lastPathComponent(url.native());
    return DisplayText::visibleName(name.empty() ? url.native() : name);
}

}  // namespace

bool isSandboxed() {
    // Asked once; the answer then holds for the life of the process.
    static const bool sandboxed = FolderGrants::processIsSandboxed();
    return sandboxed;
}

const Path& homeDirectory() {
    static const Path home = PathTools::homeFolder();
    return home;
}

bool covers(Settings& settings, const Path& path) { return settings.folderGrants().covers(path); }
void restoreGrants(Settings& settings) { settings.folderGrants().restoreGrants(settings.store()); }
void grant(const Path& folder, Settings& settings) { settings.folderGrants().grant(folder, settings.store()); }

void chooseAndGrant(const Dialogs& dialogs, Settings& settings, const Path& startingAt, const std::string& message,
                    const std::string& prompt, Chosen done) {
    if (!isSandboxed()) return done(std::nullopt);
    if (auto* answerer = dialogs.answerer()) {
        // The answerer is given `prompt` alone, and the panel shows `message` alone.
        answerer->prompt(prompt);
        return done(std::nullopt);
    }
    auto* panel = new QFileDialog();
    panel->setFileMode(QFileDialog::Directory);
    // Our own dialog, so that the message can stand inside it (the desktop's has no place for one).
    panel->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    panel->setDirectory(QFile::decodeName(QByteArray::fromStdString(startingAt.native())));
    panel->setLabelText(QFileDialog::Accept, QString::fromStdString(L("Grant Access")));
    // Adds the message as a new last row across all columns. If the layout is no grid, the panel
    // still works but shows no message.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout())) {
        auto* label = new QLabel(QString::fromStdString(message), panel);
        // The message can hold a folder name, and a name such as "<b>x</b>" must not be read as
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // The settings are held by address, so they must outlive the open panel.
    Dialogs::show(panel, [panel, settings = &settings, done = std::move(done)](int result) {
        if (result != QDialog::Accepted || panel->selectedFiles().isEmpty()) return done(std::nullopt);
        Path chosen(QFile::encodeName(panel->selectedFiles().constFirst()).toStdString());
        // Must come before `done`: the callback from requestAccess asks `covers`, which would
        // otherwise not know this folder yet.
        grant(chosen, *settings);
        done(chosen);
    });
}

void chooseAndGrant(const Dialogs& dialogs, Settings& settings, const Path& folder, Chosen done) {
    // Inside the sandbox's own folder for the application the panel starts at the real home.
    auto given = folder.lexically_normal().native();
    const auto own = FolderGrants::sandboxAppFolder();
    Path start = own && given.rfind(own->lexically_normal().native(), 0) == 0 ? homeDirectory() : folder;
    chooseAndGrant(dialogs, settings, start, L("Choose a folder Varomel may open, together with everything inside it."),
                   L("Grant folder access"), std::move(done));
}

void requestAccess(const Dialogs& dialogs, Settings& settings, const Path& url, std::function<void(bool covered)> done) {
    if (!isSandboxed()) return done(true);
    auto name = shownName(url);
    chooseAndGrant(
        dialogs, settings, url,
        L("Varomel needs your permission to open “%@”. Choose this folder, or a folder that contains it (for "
          "example your home folder), and click Grant Access. You only need to do this once.",
          name),
        L("Grant access to “%@”", name),
        [settings = &settings, url, done = std::move(done)](std::optional<Path> granted) {
            // A grant alone is not enough, since the user may pick any folder: choosing
            // /home/a/Music when /home/a/Documents was asked for gives false.
            done(granted && covers(*settings, url));
        });
}

}  // namespace varomel::app::FolderAccess
