// The native open and save dialogs the pages ask for through their bridge
// (shellBridge.openFileDialog / saveFileDialog): GTK's file chooser (the desktop's portal
// where there is one) with the page's title and filters. The page's options are hostile
// until checked: titles and names are cut, filters counted and extensions kept to letters
// and digits.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

namespace telvik::shell::desktop {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // "kpf"; "*" for any file
};

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string defaultPath;
    std::vector<FileFilter> filters;
};

// Reads the page's options ({"title", "defaultPath", "filters": [{"name", "extensions"}]});
// absent when they are not an object of that shape.
std::optional<FileDialogRequest> parseFileDialogRequest(bool save, std::string_view json);

// The path a save dialog answers with: the extension of the filter added when the user
// typed a name without one of the filters' extensions.
std::string withFilterExtension(std::string path, const std::vector<FileFilter>& filters);

// Shows the dialog, titled as the request says, over parent (GTK main loop only); done gets the chosen path, or nothing
// when the user cancelled.
void showFileDialog(GtkWindow* parent, const FileDialogRequest& request,
                    std::function<void(std::optional<std::string>)> done);

}  // namespace telvik::shell::desktop
