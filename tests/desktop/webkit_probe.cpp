// A page in WebKitGTK for the tests that check what this engine draws: opens an address in a
// window of a given size and page zoom (as the desktop shell fits its window) and with the
// shell's look for what GTK draws, runs an async
// script body once the page has loaded and prints its result as one line of JSON. With
// "hold" it stays open afterwards (for a screenshot with a drop-down list opened by the
// test) until it is ended, prints the lines the script leaves in window.__probeEvents
// afterwards, and "pop-up shown" each time a drop-down list's pop-up has been mapped on the
// screen and drawn.
//
//   webkit_probe <address> <width> <height> <zoom> <script file> [hold]
//
// Exit status: 0 with a result, 1 for bad arguments, 2 when the page or the script failed or
// gave no answer within a minute.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/desktop/native_look.hpp"

namespace {

struct Probe {
    WebKitWebView* view = nullptr;
    std::string script;
    bool hold = false;
    bool ran = false;
    int status = 2;
};

// The script runs on its own in the page and leaves its answer in window.__probe; the probe
// asks for it every 100 ms. (A promise handed back to the caller directly is dropped when the
// page's collector runs before it settles.)
void asked(GObject* source, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        if (std::getenv("WEBKIT_PROBE_DEBUG")) std::fprintf(stderr, "webkit_probe: %s\n", error ? error->message : "?");
        if (error) g_error_free(error);
        return;
    }
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    g_object_unref(value);
    if (!text) return;
    std::string answer = text;
    g_free(text);
    if (answer.empty() || probe->status == 0) return;
    if (answer.rfind("error:", 0) == 0) {
        std::fprintf(stderr, "webkit_probe: the script failed: %s\n", answer.c_str() + 6);
        gtk_main_quit();
        return;
    }
    std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
    probe->status = 0;
    if (!probe->hold) gtk_main_quit();
}

// Lines the page's script leaves in window.__probeEvents after its answer, printed as they come.
void events(GObject* source, GAsyncResult* result, gpointer) {
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    if (!value) return;
    char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    g_object_unref(value);
    if (text && *text) {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
    g_free(text);
}

gboolean ask(gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    if (probe->status == 0) {
        if (!probe->hold) return G_SOURCE_REMOVE;
        const char* q = "(window.__probeEvents || []).splice(0).join('\\n')";
        webkit_web_view_evaluate_javascript(probe->view, q, -1, nullptr, nullptr, nullptr, events, probe);
        return G_SOURCE_CONTINUE;
    }
    const char* q = "window.__probe === undefined || window.__probe === null ? '' : String(window.__probe)";
    webkit_web_view_evaluate_javascript(probe->view, q, -1, nullptr, nullptr, nullptr, asked, probe);
    return G_SOURCE_CONTINUE;
}

void loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* probe = static_cast<Probe*>(data);
    // Every document that finishes loading gets the script: an address that leads on to
    // another page (the access token's page does) answers from the last one.
    if (event != WEBKIT_LOAD_FINISHED || probe->status == 0) return;
    const std::string run = "window.__probe = null; (async function () {\n" + probe->script +
                            "\n})().then(function (v) { window.__probe = JSON.stringify(v === undefined ? null : v); },"
                            " function (e) { window.__probe = 'error:' + String(e) + (e && e.stack ? ' ' + e.stack : ''); });";
    webkit_web_view_evaluate_javascript(view, run.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!probe->ran) g_timeout_add(100, ask, probe);
    probe->ran = true;
}

// The pop-up of a drop-down list is a pop-up window of its own with the combo box hint: once
// it is mapped and has drawn its entries, it is on the screen as the user sees it.
gboolean popupMapped(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
    GObject* object = G_OBJECT(g_value_get_object(&params[0]));
    if (!GTK_IS_WINDOW(object) || gtk_window_get_window_type(GTK_WINDOW(object)) != GTK_WINDOW_POPUP ||
        gtk_window_get_type_hint(GTK_WINDOW(object)) != GDK_WINDOW_TYPE_HINT_COMBO)
        return TRUE;
    auto* drawn = new gulong(0);
    *drawn = g_signal_connect_data(
        object, "draw", G_CALLBACK(+[](GtkWidget* w, cairo_t*, gpointer data) -> gboolean {
            auto* id = static_cast<gulong*>(data);
            g_signal_handler_disconnect(w, *id);
            std::printf("pop-up shown\n");
            std::fflush(stdout);
            return FALSE;
        }),
        drawn, +[](gpointer data, GClosure*) { delete static_cast<gulong*>(data); }, G_CONNECT_AFTER);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: webkit_probe <address> <width> <height> <zoom> <script file> [hold]\n");
        return 1;
    }
    gtk_init(&argc, &argv);
    telvik::shell::desktop::applyNativeLook();
    Probe probe;
    probe.hold = argc > 6 && std::string(argv[6]) == "hold";
    std::ifstream in(argv[5]);
    std::stringstream text;
    text << in.rdbuf();
    probe.script = text.str();
    if (probe.script.empty()) {
        std::fprintf(stderr, "webkit_probe: no script in %s\n", argv[5]);
        return 1;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const double zoom = std::atof(argv[4]);
    if (width <= 0 || height <= 0 || zoom <= 0) return 1;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "webkit probe");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    probe.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(probe.view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_web_view_set_zoom_level(probe.view, zoom);
    gtk_widget_set_size_request(GTK_WIDGET(probe.view), width, height);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(probe.view));
    g_signal_connect(probe.view, "load-changed", G_CALLBACK(loaded), &probe);
    g_signal_connect(probe.view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError* e, gpointer) -> gboolean {
                         std::fprintf(stderr, "webkit_probe: %s did not load: %s\n", uri, e ? e->message : "?");
                         gtk_main_quit();
                         return TRUE;
                     }),
                     nullptr);
    g_timeout_add_seconds(60, +[](gpointer data) -> gboolean {
        if (static_cast<Probe*>(data)->status != 0) {
            std::fprintf(stderr, "webkit_probe: no answer within a minute\n");
            gtk_main_quit();
        }
        return G_SOURCE_REMOVE;
    }, &probe);
    g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, popupMapped, nullptr, nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(probe.view, argv[1]);
    gtk_main();
    return probe.status;
}
