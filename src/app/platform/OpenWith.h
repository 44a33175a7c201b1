#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The desktop's applications for a file, through the desktop entries and mimeapps.list (GIO's
// application registry). Applications are started directly with the files as arguments, never
// through a shell. Main thread only.
namespace varomel::app::OpenWith {

struct Application {
    std::string id;        // the desktop entry's id ("org.gnome.TextEditor.desktop")
    std::string name;      // the name the desktop shows
    std::string iconName;  // a theme icon name or an icon file's path; empty when it has none
    bool isDefault = false;

    bool operator==(const Application&) const = default;
};

// The file's content type, judged from its name, and from its first bytes where the name says
// nothing certain (a text file named "notes"). Only a regular file is read, so a pipe or a device
// cannot block.
std::string contentTypeOf(const std::filesystem::path& file);

// The applications registered for the file's type (as contentTypeOf judges it): the default
// application first, then the others in the registry's order, at most `limit`.
std::vector<Application> applicationsFor(const std::filesystem::path& file, std::size_t limit);

// Starts the application `id` with the files. False, with the reason in `error`, when there is
// no such application or it could not be started.
bool launch(const std::string& id, const std::vector<std::filesystem::path>& files, std::string& error);

// Opens the file with the default application of its type. False, with the reason in `error`,
// when no application is registered for it or the application could not be started.
bool openWithDefault(const std::filesystem::path& file, std::string& error);

}  // namespace varomel::app::OpenWith
