// No Qt header here: GLib's headers use names that Qt defines as macros.
#include "app/platform/OpenWith.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace varomel::app::OpenWith {

namespace {

template <typename T>
struct Unref {
    void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, Unref<T>>;

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using OwnedText = std::unique_ptr<char, GFreeDeleter>;

// The first bytes of a regular file, as much as a content type is told by; empty when it cannot
// be read. A pipe or device is never opened for reading, so nothing here waits.
std::vector<unsigned char> firstBytes(const std::filesystem::path& file) {
    std::vector<unsigned char> bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.resize(4096);
        const ssize_t n = ::read(fd, bytes.data(), bytes.size());
        bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    ::close(fd);
    return bytes;
}

// The content type of a file judged from its name, and from its first bytes where the name says
// nothing certain (a file named "notes" or "README"), as the desktop judges it.
OwnedText contentType(const std::filesystem::path& file) {
    gboolean uncertain = FALSE;
    OwnedText byName(g_content_type_guess(file.filename().c_str(), nullptr, 0, &uncertain));
    if (!uncertain) return byName;
    const std::vector<unsigned char> bytes = firstBytes(file);
    if (bytes.empty()) return byName;
    return OwnedText(g_content_type_guess(file.filename().c_str(), bytes.data(), bytes.size(), &uncertain));
}

std::string text(const char* value) { return value ? std::string(value) : std::string(); }

Application describe(GAppInfo* info, bool isDefault) {
    Application app;
    app.id = text(g_app_info_get_id(info));
    app.name = text(g_app_info_get_display_name(info));
    if (GIcon* icon = g_app_info_get_icon(info)) {
        OwnedText iconText(g_icon_to_string(icon));
        app.iconName = text(iconText.get());
    }
    app.isDefault = isDefault;
    return app;
}

std::string messageOf(GError* error) {
    std::string message = error && error->message ? error->message : "";
    if (error) g_error_free(error);
    return message;
}

GList* fileList(const std::vector<std::filesystem::path>& files) {
    GList* list = nullptr;
    // Paths go over as bytes: a name that is not UTF-8 reaches the application unchanged.
    for (auto it = files.rbegin(); it != files.rend(); ++it) list = g_list_prepend(list, g_file_new_for_path(it->c_str()));
    return list;
}

}  // namespace

std::string contentTypeOf(const std::filesystem::path& file) { return text(contentType(file).get()); }

std::vector<Application> applicationsFor(const std::filesystem::path& file, std::size_t limit) {
    std::vector<Application> apps;
    auto type = contentType(file);
    if (!type || limit == 0) return apps;
    Owned<GAppInfo> preferred(g_app_info_get_default_for_type(type.get(), FALSE));
    std::string defaultId = preferred ? text(g_app_info_get_id(preferred.get())) : std::string();
    if (preferred) apps.push_back(describe(preferred.get(), true));
    GList* all = g_app_info_get_all_for_type(type.get());
    for (GList* node = all; node && apps.size() < limit; node = node->next) {
        auto* info = static_cast<GAppInfo*>(node->data);
        if (!defaultId.empty() && text(g_app_info_get_id(info)) == defaultId) continue;
        if (!g_app_info_should_show(info)) continue;
        apps.push_back(describe(info, false));
    }
    g_list_free_full(all, g_object_unref);
    return apps;
}

bool launch(const std::string& id, const std::vector<std::filesystem::path>& files, std::string& error) {
    Owned<GDesktopAppInfo> info(g_desktop_app_info_new(id.c_str()));
    if (!info) {
        error = "no such application";
        return false;
    }
    GList* list = fileList(files);
    GError* failure = nullptr;
    bool launched = g_app_info_launch(G_APP_INFO(info.get()), list, nullptr, &failure);
    g_list_free_full(list, g_object_unref);
    if (!launched) error = messageOf(failure);
    return launched;
}

bool openWithDefault(const std::filesystem::path& file, std::string& error) {
    auto type = contentType(file);
    Owned<GAppInfo> app(type ? g_app_info_get_default_for_type(type.get(), FALSE) : nullptr);
    if (!app) {
        error = "no application is registered for this type";
        return false;
    }
    return launch(text(g_app_info_get_id(app.get())), {file}, error);
}

}  // namespace varomel::app::OpenWith
