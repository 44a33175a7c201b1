#include "access/FolderAccess.h"

#include "app/Dialogs.h"
#include "localization/L10n.h"
#include "model/Error.h"
#include "paths/DisplayText.h"
#include "paths/PathTools.h"
#include "settings/Preferences.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varomel::app::FolderAccess {

namespace {

// A remembered grant is the folder's absolute path, as bytes. Linux has no sandbox bookmarks;
// the path is what identifies the folder again at the next launch.
using Bookmark = std::vector<std::uint8_t>;

Bookmark bookmarkOf(const Path& folder) {
    const auto& p = folder.native();
    return Bookmark(p.begin(), p.end());
}

// The folder a bookmark names, when it is still there as a folder.
std::optional<Path> resolve(const Bookmark& bookmark) {
    if (bookmark.empty() || bookmark.front() != '/') return std::nullopt;
    Path folder(std::string(bookmark.begin(), bookmark.end()));
    if (!PathTools::isDirectory(folder)) return std::nullopt;
    return folder;
}

// Access starts when the folder can be opened; a folder that cannot is of no use as a grant.
bool startAccess(const Path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

Path standardized(const Path& p) { return p.lexically_normal(); }

// "/a/b/" and "/a/b" are one folder.
std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string resolvedPath(const Path& p) {
    return withoutTrailingSlash(PathTools::canonicalPath(standardized(p)).native());
}

std::string shownName(const Path& url) {
    auto name = lastPathComponent(url.native());
    return DisplayText::visibleName(name.empty() ? url.native() : name);
}

Path processHome() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return Path(home);
    return Path("/");
}

Path passwordHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir == '/')
        return Path(found->pw_dir);
    return {};
}

}  // namespace

bool Grants::covers(const Path& path) const {
    if (!sandboxed_) return true;
    auto target = resolvedPath(path);
    for (const auto& folder : granted_) {
        auto granted = resolvedPath(folder);
        if (granted == "/" || granted == target) return true;
        if (target.size() > granted.size() && target.compare(0, granted.size(), granted) == 0 &&
            target[granted.size()] == '/')
            return true;
    }
    return false;
}

std::vector<Bookmark> Grants::storedBookmarks() const {
    return store_.dataList(Preferences::folderAccessBookmarksKey).value_or(std::vector<Bookmark>{});
}

void Grants::restoreGrants() {
    if (!sandboxed_) return;
    std::vector<Bookmark> kept;
    for (const auto& bookmark : storedBookmarks()) {
        auto folder = resolve(bookmark);
        if (!folder || !startAccess(*folder)) continue;
        granted_.push_back(standardized(*folder));
        kept.push_back(bookmark);
    }
    // Written on every launch, so that grants of vanished folders leave the store.
    store_.setValue(Preferences::folderAccessBookmarksKey, kept);
}

void Grants::grant(const Path& folder) {
    if (!sandboxed_ || !folder.is_absolute()) return;
    if (startAccess(folder)) granted_.push_back(standardized(folder));
    auto bookmarks = storedBookmarks();
    bookmarks.push_back(bookmarkOf(folder));
    store_.setValue(Preferences::folderAccessBookmarksKey, bookmarks);
}

bool isSandboxed() {
    static const bool sandboxed = std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
    return sandboxed;
}

Grants& shared() {
    static Grants grants(isSandboxed(), Preferences::store());
    return grants;
}

const Path& homeDirectory() {
    // Linux programs take $HOME as the home folder; inside a sandbox $HOME may be the sandbox's
    // own, so there the user database decides.
    static const Path home = [] {
        Path p = isSandboxed() ? passwordHome() : Path();
        if (p.empty()) p = processHome();
        return p;
    }();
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
    auto given = standardized(folder).native();
    auto sandboxHome = standardized(processHome()).native();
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
