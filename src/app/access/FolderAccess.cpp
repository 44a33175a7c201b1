#include "app/access/FolderAccess.h"

#include "app/shell/Dialogs.h"
#include "core/localization/L10n.h"
#include "core/model/Error.h"
#include "core/paths/DisplayText.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include <cstdlib>

namespace varomel::app::FolderAccess {

namespace {

std::string shownName(const Path& url) {
    auto name = lastPathComponent(url.native());
    return DisplayText::visibleName(name.empty() ? url.native() : name);
}

}  // namespace

bool isSandboxed() {
    static const bool sandboxed = std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
    return sandboxed;
}

FolderGrants& shared() {
    static FolderGrants grants(isSandboxed());
    return grants;
}

const Path& homeDirectory() {
    static const Path home = FolderGrants::homeDirectory(isSandboxed());
    return home;
}

bool covers(const Path& path) { return shared().covers(path); }
void restoreGrants() { shared().restoreGrants(); }
void grant(const Path& folder) { shared().grant(folder); }

std::optional<Path> chooseAndGrant(const Path& startingAt, const std::string& message, const std::string& prompt) {
    if (!isSandboxed()) return std::nullopt;
    if (Dialogs::automation) {
        Dialogs::automation->prompts.push_back(prompt);
        return std::nullopt;
    }
    QFileDialog panel;
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setFileMode(QFileDialog::Directory);
    // Our own dialog, so that the message can stand inside it (the desktop's has no place for one).
    panel.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly | QFileDialog::DontUseNativeDialog);
    panel.setDirectory(QString::fromStdString(startingAt.native()));
    panel.setLabelText(QFileDialog::Accept, QString::fromStdString(L("Grant Access")));
    if (auto* grid = qobject_cast<QGridLayout*>(panel.layout())) {
        auto* label = new QLabel(QString::fromStdString(message), &panel);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
    Path chosen(panel.selectedFiles().front().toStdString());
    grant(chosen);
    return chosen;
}

std::optional<Path> chooseAndGrant(const Path& folder) {
    // Inside the sandbox's own home the panel starts at the real one.
    auto given = folder.lexically_normal().native();
    auto sandboxHome = FolderGrants::homeDirectory(false).lexically_normal().native();
    Path start = given.rfind(sandboxHome, 0) == 0 ? homeDirectory() : folder;
    return chooseAndGrant(start, L("Choose a folder Varomel may open, together with everything inside it."),
                          L("Grant folder access"));
}

bool requestAccess(const Path& url) {
    if (!isSandboxed()) return true;
    auto name = shownName(url);
    auto granted = chooseAndGrant(
        url,
        L("Varomel needs your permission to open “%@”. Choose this folder, or a folder that contains it (for "
          "example your home folder), and click Grant Access. You only need to do this once.",
          name),
        L("Grant access to “%@”", name));
    return granted && covers(url);
}

}  // namespace varomel::app::FolderAccess
