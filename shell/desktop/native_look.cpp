/*
 * Gives the widgets GTK draws itself, such as menus and drop-down lists, the dark colours of the
 * pages. applyNativeLook() asks the theme for its dark variant and lays the style sheet over it
 * for the whole screen, so it need not be repeated for each window.
 */
#include "shell/desktop/native_look.hpp"

#include <gtk/gtk.h>

namespace telvik::shell::desktop {

namespace {
// The pages' own colours: text #E0E0E0 on #141414 (14.6:1), a menu entry under the pointer
// #0A0A0A on the accent #FF4B00 (5.9:1), a disabled entry #8A8A8A on #141414 (5.2:1).
constexpr const char* kMenuCss = R"css(
menu, .menu, .context-menu, menu.background {
  background-color: #141414; color: #E0E0E0; border: 1px solid #333333;
}
menu menuitem, .menu menuitem { color: #E0E0E0; background-color: #141414; padding: 4px 10px; min-height: 18px; }
menu menuitem label, .menu menuitem label { color: inherit; }
menu menuitem:hover, .menu menuitem:hover, menu menuitem:selected { background-color: #FF4B00; color: #0A0A0A; }
menu menuitem:disabled, menu menuitem:disabled label { color: #8A8A8A; }
menu check, menu radio { color: inherit; }
menu arrow { color: #E0E0E0; }
/* the pop-up list of a drop-down field is a tree view (as are the file dialogs' lists) */
treeview.view { background-color: #141414; color: #E0E0E0; }
/* the engine gives each entry the page's text colour (#E0E0E0): the chosen one lies on a
   dark accent, 7.2:1, as light text on the accent itself would read at only 2.8:1 */
treeview.view:selected, treeview.view:selected:focus { background-color: #7A2E00; color: #E0E0E0; }
)css";
}  // namespace

void applyNativeLook() {
    if (GtkSettings* settings = gtk_settings_get_default())
        g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    GdkScreen* screen = gdk_screen_get_default();
    // Without a display there is no screen to style.
    if (!screen) return;
    GtkCssProvider* css = gtk_css_provider_new();
    // The length -1 means the text ends at its null byte.
    gtk_css_provider_load_from_data(css, kMenuCss, -1, nullptr);
    // Application priority ranks above the theme, so these colours win over it, but below the
    // user's own GTK style sheet.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference to the provider.
    g_object_unref(css);
}

}  // namespace telvik::shell::desktop
