// The system's own open and save dialogs (IFileOpenDialog, IFileSaveDialog) for the pages on
// Windows, with the page's title and filters: shown one at a time on a thread of their own
// with COM in a single-threaded apartment, as the dialogs need, so the shell's I/O never
// waits for the user. Paths come back as UTF-8; a cancelled dialog answers nothing, as on
// Linux.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "shell/file_dialog_request.hpp"

namespace telvik::shell::win {

class FileDialogs {
public:
    FileDialogs() = default;
    ~FileDialogs() { Close(); }
    FileDialogs(const FileDialogs&) = delete;
    FileDialogs& operator=(const FileDialogs&) = delete;

    // From any thread; done runs on the dialogs' thread once the user has answered. While a
    // dialog is open, another request brings it to the front and is answered as cancelled at
    // once (on the caller's thread): the page that asked again still has its dialog.
    void Show(FileDialogRequest request, FileDialogDone done);

    // Closes a dialog that is open (its request is answered as cancelled) and waits for the
    // dialogs' thread; later requests are answered as cancelled at once.
    void Close();

private:
    struct Pending {
        FileDialogRequest request;
        FileDialogDone done;
    };
    void run();

    std::mutex mu_;
    std::condition_variable wake_;
    std::optional<Pending> pending_;  // guarded by mu_
    bool busy_ = false;               // a dialog is open or about to open; guarded by mu_
    bool stopping_ = false;           // guarded by mu_
    HWND owner_ = nullptr;            // the open dialog's owner window; guarded by mu_
    std::thread thread_;
};

}  // namespace telvik::shell::win
