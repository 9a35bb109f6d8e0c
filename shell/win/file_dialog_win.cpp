#include "shell/win/file_dialog_win.hpp"

#include <shobjidl.h>

#include <filesystem>
#include <vector>

#include "shell/win/wide_text_win.hpp"

namespace telvik::shell::win {

namespace {

// Messages to the dialog's owner window, which the dialog's modal loop dispatches on the
// dialogs' thread, where the dialog may be spoken to.
constexpr UINT kClose = WM_APP + 1;  // the shell is ending: close the dialog as cancelled
constexpr UINT kFront = WM_APP + 2;  // another request came: bring the dialog to the front
constexpr const wchar_t* kOwnerClass = L"TELVIKFileDialogOwner";

template <class T>
struct Com {
    T* p = nullptr;
    Com() = default;
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

struct CoTaskText {
    PWSTR p = nullptr;
    ~CoTaskText() { ::CoTaskMemFree(p); }
};

// The dialog's own window, once it is shown.
HWND dialogWindow(IFileDialog* dialog) {
    Com<IOleWindow> ole;
    HWND w = nullptr;
    if (FAILED(dialog->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&ole.p))) || !ole.p) return nullptr;
    if (FAILED(ole->GetWindow(&w))) return nullptr;
    return w;
}

LRESULT CALLBACK ownerProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* dialog = reinterpret_cast<IFileDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if ((msg == kClose || msg == kFront) && dialog) {
        HWND shown = dialogWindow(dialog);
        if (msg == kClose) {
            // Asked before the dialog's window exists: asked again once the loop has made it.
            if (shown) dialog->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
            else ::PostMessageW(window, kClose, 0, 0);
        } else if (shown) {
            ::SetForegroundWindow(shown);
            ::BringWindowToTop(shown);
        }
        return 0;
    }
    return ::DefWindowProcW(window, msg, wParam, lParam);
}

void registerOwnerClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = ownerProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = kOwnerClass;
        return ::RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
}

// The filters as the dialog takes them: "Profiles (*.kpf)" and "*.kpf"; "*" is any file.
struct FilterSpecs {
    std::vector<std::wstring> names, specs;
    std::vector<COMDLG_FILTERSPEC> items;
};

FilterSpecs filterSpecs(const std::vector<FileFilter>& filters) {
    FilterSpecs out;
    for (const auto& f : filters) {
        std::string spec, shown;
        for (const auto& e : f.extensions) {
            const std::string pattern = e == "*" ? "*.*" : "*." + e;
            spec += (spec.empty() ? "" : ";") + pattern;
            shown += (shown.empty() ? "" : ", ") + pattern;
        }
        out.names.push_back(widen(f.name.empty() ? shown : f.name + " (" + shown + ")"));
        out.specs.push_back(widen(spec));
    }
    for (std::size_t i = 0; i < out.names.size(); ++i) out.items.push_back({out.names[i].c_str(), out.specs[i].c_str()});
    return out;
}

// The first extension of the filters that names a kind of file, for a name typed without one.
std::wstring defaultExtension(const std::vector<FileFilter>& filters) {
    for (const auto& f : filters)
        for (const auto& e : f.extensions)
            if (e != "*") return widen(e);
    return {};
}

void startIn(IFileDialog* dialog, const std::string& defaultPath) {
    if (defaultPath.empty()) return;
    const std::filesystem::path p(widen(defaultPath));
    if (p.is_absolute() && p.has_parent_path()) {
        Com<IShellItem> folder;
        if (SUCCEEDED(::SHCreateItemFromParsingName(p.parent_path().c_str(), nullptr, IID_IShellItem,
                                                    reinterpret_cast<void**>(&folder.p))))
            dialog->SetFolder(folder.p);
    }
    if (p.has_filename()) dialog->SetFileName(p.filename().c_str());
}

// Shows the dialog over owner and waits for the user; the chosen path, or nothing.
std::optional<std::string> showDialog(HWND owner, const FileDialogRequest& request) {
    Com<IFileDialog> dialog;
    const HRESULT made =
        request.save ? ::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                          reinterpret_cast<void**>(&dialog.p))
                     : ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                          reinterpret_cast<void**>(&dialog.p));
    if (FAILED(made) || !dialog.p) return std::nullopt;

    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST;
    options |= request.save ? FOS_OVERWRITEPROMPT : FOS_FILEMUSTEXIST;
    dialog->SetOptions(options);
    dialog->SetTitle(widen(request.title).c_str());
    FilterSpecs specs = filterSpecs(request.filters);
    if (!specs.items.empty()) {
        dialog->SetFileTypes(static_cast<UINT>(specs.items.size()), specs.items.data());
        dialog->SetFileTypeIndex(1);
    }
    if (request.save) {
        if (std::wstring ext = defaultExtension(request.filters); !ext.empty()) dialog->SetDefaultExtension(ext.c_str());
        startIn(dialog.p, request.defaultPath);
    }

    ::SetWindowLongPtrW(owner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog.p));
    const HRESULT shown = dialog->Show(owner);
    ::SetWindowLongPtrW(owner, GWLP_USERDATA, 0);
    if (FAILED(shown)) return std::nullopt;  // cancelled (or the dialog could not be shown)

    Com<IShellItem> item;
    if (FAILED(dialog->GetResult(&item.p)) || !item.p) return std::nullopt;
    CoTaskText path;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path.p)) || !path.p) return std::nullopt;
    std::string chosen = narrow(path.p);
    if (chosen.empty()) return std::nullopt;
    if (request.save) chosen = withFilterExtension(std::move(chosen), request.filters);
    return chosen;
}

}  // namespace

void FileDialogs::Close() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        if (owner_) ::PostMessageW(owner_, kClose, 0, 0);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FileDialogs::Show(FileDialogRequest request, FileDialogDone done) {
    {
        std::lock_guard lock(mu_);
        if (!stopping_ && !busy_) {
            busy_ = true;
            pending_ = Pending{std::move(request), std::move(done)};
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
            wake_.notify_all();
            return;
        }
        if (busy_ && owner_) ::PostMessageW(owner_, kFront, 0, 0);
    }
    done(std::nullopt);
}

void FileDialogs::run() {
    const HRESULT co = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    registerOwnerClass();
    for (;;) {
        Pending job;
        HWND owner = nullptr;
        {
            std::unique_lock lock(mu_);
            wake_.wait(lock, [this] { return stopping_ || pending_; });
            if (!pending_) break;
            job = std::move(*pending_);
            pending_.reset();
            if (!stopping_ && SUCCEEDED(co)) {
                // Hidden and topmost: the dialog it owns comes up above the browser that asked.
                owner = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kOwnerClass, L"", WS_POPUP, 0, 0, 0, 0,
                                          nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
                owner_ = owner;
            }
        }
        std::optional<std::string> path;
        if (owner) path = showDialog(owner, job.request);
        {
            std::lock_guard lock(mu_);
            owner_ = nullptr;
            busy_ = false;
        }
        if (owner) ::DestroyWindow(owner);
        job.done(std::move(path));
    }
    if (SUCCEEDED(co)) ::CoUninitialize();
}

}  // namespace telvik::shell::win
