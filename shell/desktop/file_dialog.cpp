/*
 * Turns a request into a native GTK file chooser and reports the outcome through a callback.
 * showFileDialog() sets the dialog up, shows it and returns without waiting. The response handler
 * later passes on the path or nothing, then frees its state and the dialog. That state holds
 * copies of what the handler needs, so the request itself may be gone by then.
 */
#include "shell/desktop/file_dialog.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace telvik::shell::desktop {

namespace {

// GTK 3 patterns match case-sensitively: "*.[kK][pP][fF]" takes both spellings.
std::string caseless(const std::string& ext) {
    std::string p = "*.";
    // The unsigned type keeps isalpha() defined for bytes above 127. Only letters get brackets:
    // "mp3" becomes "*.[mM][pP]3".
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

}  // namespace

void showFileDialog(GtkWindow* parent, const FileDialogRequest& request, FileDialogDone done) {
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
            // A lone "*" passes unchanged and matches names without a dot too.
            gtk_file_filter_add_pattern(filter, e == "*" ? "*" : caseless(e).c_str());
            shown += (shown.empty() ? "*." : ", *.") + e;
        }
        // A filter "Audio" with wav and mp3 reads "Audio (*.wav, *.mp3)"; one without a name shows
        // just the list.
        if (!label.empty()) label += " (" + shown + ")";
        else label = shown;
        gtk_file_filter_set_name(filter, label.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        std::filesystem::path p = request.defaultPath;
        if (!request.defaultPath.empty()) {
            // "/a/b.txt" sets folder /a and name b.txt; a bare "b.txt" sets only the name.
            if (p.is_absolute() && p.has_parent_path())
                gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
            if (p.has_filename()) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
        }
    }

    struct Pending {
        FileDialogDone done;
        std::vector<FileFilter> filters;
        bool save;
    };
    // Owned by the response handler, which deletes it after done has run.
    auto* pending = new Pending{std::move(done), request.filters, save};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                         auto* p = static_cast<Pending*>(data);
                         std::optional<std::string> path;
                         // Any other response, such as cancel or closing the dialog, leaves path
                         // empty.
                         if (response == GTK_RESPONSE_ACCEPT) {
                             if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                                 path = file;
                                 g_free(file);
                                 if (p->save) path = withFilterExtension(std::move(*path), p->filters);
                             }
                         }
                         p->done(std::move(path));
                         delete p;
                         // Gives back the reference from the _new() call; d must not be used after
                         // this.
                         g_object_unref(d);
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace telvik::shell::desktop
