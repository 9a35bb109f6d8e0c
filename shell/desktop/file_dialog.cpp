/*
 * Turns a page's JSON options into a checked request and shows a GTK file chooser for it.
 * parseFileDialogRequest applies the limits, and showFileDialog builds the filters and the
 * suggested name from its result. The answer comes later, through the done callback from the main
 * loop; for a save it first passes through withFilterExtension. showFileDialog applies no limits
 * of its own, so page input has to be parsed first.
 */
#include "shell/desktop/file_dialog.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "codec/record_reader.hpp"

namespace telvik::shell::desktop {

namespace {

// Counted in bytes, not characters.
constexpr std::size_t kMaxText = 200;
constexpr std::size_t kMaxFilters = 16;
constexpr std::size_t kMaxExtensions = 16;
constexpr std::size_t kMaxExtension = 16;

struct PageFilter {
    std::string name;
    std::optional<std::vector<std::string>> extensions;
};
TELVIK_RECORD(PageFilter, name, extensions)

struct PageDialogOptions {
    std::string title;
    std::string defaultPath;
    std::optional<std::vector<PageFilter>> filters;
};
TELVIK_RECORD(PageDialogOptions, title, defaultPath, filters)

std::string cut(std::string s, std::size_t n) {
    if (s.size() <= n) return s;
    s.resize(n);
    // Never leave half a UTF-8 sequence at the end.
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    // After the continuation bytes the lead byte goes too, so a multi-byte character at the cut is
    // dropped whole, even if it was complete. Cutting "aéb" to 3 bytes gives "a"; an ASCII byte at
    // the end stays.
    if (!s.empty() && (static_cast<unsigned char>(s.back()) & 0x80)) s.pop_back();
    return s;
}

// With letters and digits only, an extension cannot bring a dot, a slash or a pattern character
// into the file name or the GTK pattern. A lone "*" is the one exception.
bool plainExtension(const std::string& e) {
    if (e == "*") return true;
    return !e.empty() && e.size() <= kMaxExtension &&
           std::all_of(e.begin(), e.end(), [](unsigned char c) { return std::isalnum(c); });
}

// GTK 3 patterns match case-sensitively: "*.[kK][pP][fF]" takes both spellings.
std::string caseless(const std::string& ext) {
    // For example "k7" becomes "*.[kK]7": only letters need a bracket pair.
    std::string p = "*.";
    for (unsigned char c : ext) {
        if (std::isalpha(c)) {
            p += '[';
            p += static_cast<char>(std::tolower(c));
            p += static_cast<char>(std::toupper(c));
            p += ']';
        } else {
            p += static_cast<char>(c);
        }
    }
    return p;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

std::optional<FileDialogRequest> parseFileDialogRequest(bool save, std::string_view json) {
    PageDialogOptions o;
    if (!codec::fromJSON(json, o).ok()) return std::nullopt;
    FileDialogRequest r;
    r.save = save;
    r.title = cut(std::move(o.title), kMaxText);
    // A path that is too long is dropped rather than cut, since a shortened path would name a
    // different place.
    r.defaultPath = o.defaultPath.size() > 4096 ? std::string() : std::move(o.defaultPath);
    if (o.filters) {
        for (auto& f : *o.filters) {
            // Only filters that were kept count towards the limit.
            if (r.filters.size() == kMaxFilters) break;
            FileFilter ff;
            ff.name = cut(std::move(f.name), kMaxText);
            if (f.extensions)
                for (auto& e : *f.extensions)
                    if (ff.extensions.size() < kMaxExtensions && plainExtension(e)) ff.extensions.push_back(e);
            // A filter left without a usable extension would match no file, so it is not offered
            // at all.
            if (!ff.extensions.empty()) r.filters.push_back(std::move(ff));
        }
    }
    return r;
}

std::string withFilterExtension(std::string path, const std::vector<FileFilter>& filters) {
    std::vector<std::string> exts;
    for (const auto& f : filters) exts.insert(exts.end(), f.extensions.begin(), f.extensions.end());
    // With no extensions, or with "*" in one of the filters, every name is acceptable and stays as
    // typed.
    if (exts.empty() || std::find(exts.begin(), exts.end(), "*") != exts.end()) return path;
    const std::string l = lower(path);
    for (const auto& e : exts) {
        const std::string suffix = "." + lower(e);
        // The comparison ignores case and wants at least one character before the suffix. With the
        // extensions kpf and json, "/a/plan.JSON" stays as it is, while "/a/plan" becomes
        // "/a/plan.kpf" from the first extension.
        if (l.size() > suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0) return path;
    }
    return path + "." + exts.front();
}

void showFileDialog(GtkWindow* parent, const FileDialogRequest& request,
                    std::function<void(std::optional<std::string>)> done) {
    const bool save = request.save;
    const std::string& title = request.title;
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
                                    nullptr, nullptr);  // the toolkit's own, translated button labels
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    for (const auto& f : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        std::string label = f.name;
        std::string shown;
        for (const auto& e : f.extensions) {
            gtk_file_filter_add_pattern(filter, e == "*" ? "*" : caseless(e).c_str());
            // Builds the readable list for the label: kpf and json under the name "Plans" give
            // "Plans (*.kpf, *.json)", and without a name the list alone is the label.
            shown += (shown.empty() ? "*." : ", *.") + e;
        }
        if (!label.empty()) label += " (" + shown + ")";
        else label = shown;
        gtk_file_filter_set_name(filter, label.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        std::filesystem::path p = request.defaultPath;
        if (!request.defaultPath.empty()) {
            // "/home/u/plan.kpf" sets both the folder and the name. A relative path sets only its
            // file name, because its folder would depend on the working directory.
            if (p.is_absolute() && p.has_parent_path())
                gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
            if (p.has_filename()) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
        }
    }

    struct Pending {
        std::function<void(std::optional<std::string>)> done;
        std::vector<FileFilter> filters;
        bool save;
    };
    // The function returns before the user answers, so the handler needs its own copies and cannot
    // refer to request. It owns them and deletes them after its single response.
    auto* pending = new Pending{std::move(done), request.filters, save};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         auto* p = static_cast<Pending*>(data);
                         std::optional<std::string> path;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                                 path = file;
                                 g_free(file);
                                 if (p->save) path = withFilterExtension(std::move(*path), p->filters);
                             }
                         }
                         // Called for every response: cancelling or closing the dialog hands over
                         // an empty optional, so the caller is not left waiting.
                         p->done(std::move(path));
                         delete p;
                         // Gives back the reference from the dialog's creation, which has kept it
                         // alive since showFileDialog returned.
                         g_object_unref(d);
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace telvik::shell::desktop
