// The native open and save dialogs the pages ask for through their bridge on the desktop:
// GTK's file chooser (the desktop's portal where there is one) with the page's title and
// filters (shell/file_dialog_request.hpp reads and bounds what the page asks).
#pragma once

#include <gtk/gtk.h>

#include "shell/file_dialog_request.hpp"

namespace telvik::shell::desktop {

// Shows the dialog, titled as the request says, over parent (GTK main loop only); done gets
// the chosen path, or nothing when the user cancelled.
void showFileDialog(GtkWindow* parent, const FileDialogRequest& request, FileDialogDone done);

}  // namespace telvik::shell::desktop
