/*
 * The web engine's floor for the idle memory benchmark: the smallest WebKitGTK 4.1 program
 * that shows an empty page in a window of the main window's size. It takes the engine's two
 * cheapest settings that any program may take (no hardware acceleration, so no GL drivers in
 * the web process; the document viewer's cache model), so the floor is the lowest this
 * engine goes, not its defaults (which take far more).
 * It writes "floor page shown" to standard error once the page has loaded.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event == WEBKIT_LOAD_FINISHED) g_printerr("floor page shown\n");
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 900);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    GtkWidget* view = webkit_web_view_new();
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view, "load-changed", G_CALLBACK(loaded), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!DOCTYPE html><html><body></body></html>", NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
