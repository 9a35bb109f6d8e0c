// What a page asks of an open or save dialog (shellBridge.openFileDialog / saveFileDialog),
// the same for every shell that shows native dialogs: the page's options are hostile until
// checked (titles and names are cut, filters counted, extensions kept to letters and
// digits), the dialog's title is the shell's own word when the page gives none, translated,
// and the answer goes back as {"shell":"dialog","id":N,"path":"..." or null}, null when the
// user cancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/page_frame.hpp"
#include "shell/shell.hpp"

namespace telvik::shell {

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

// The chosen path (UTF-8), or nothing when the user cancelled.
using FileDialogDone = std::function<void(std::optional<std::string> path)>;
// Shows a dialog and calls done once, on any thread, without waiting for it.
using ShowFileDialog = std::function<void(FileDialogRequest request, FileDialogDone done)>;

// Reads the page's options ({"title", "defaultPath", "filters": [{"name", "extensions"}]});
// absent when they are not an object of that shape.
std::optional<FileDialogRequest> parseFileDialogRequest(bool save, std::string_view json);

// Whether a page's shell operation asks for a dialog ("openFile", "saveFile" with an id).
bool isFileDialogOperation(const PageFrame& frame);

// The request of such an operation from a window with these options: absent when the window
// may not open native dialogs or the options are not of the right shape (answered as a
// cancel). The title falls back to "Open" or "Save"; translate (absent: none) gives the
// title in the user's language.
std::optional<FileDialogRequest> pageFileDialogRequest(const PageFrame& frame, const WindowOptions& window,
                                                       const std::function<std::string(std::string_view)>& translate);

// The frame that answers the page's request number `id`.
std::string fileDialogAnswer(std::int64_t id, const std::optional<std::string>& path);

// The path a save dialog answers with: the extension of the filter added when the user
// typed a name without one of the filters' extensions.
std::string withFilterExtension(std::string path, const std::vector<FileFilter>& filters);

}  // namespace telvik::shell
