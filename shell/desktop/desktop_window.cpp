/*
 * Builds one GTK window around a WebKit view and carries frames between its page and the host.
 * create() makes the widgets and connects their signals, and destroy() takes them down and nulls
 * the pointers that the other methods test first. Frames from the page go to the host unparsed;
 * frames to it pass through deliver(), which queues them until pageHello() and then evaluates them
 * as script. Sizes start in fitToMonitor(), which stores fit_, and applySize() and the inspector
 * code work from that. Show(), Move(), Send() and their like post to the main loop; the rest must
 * already run on it.
 */
#include "shell/desktop/desktop_window.hpp"

#include "shell/desktop/main_thread.hpp"
#include "shell/desktop/page_scheme.hpp"

namespace telvik::shell::desktop {

namespace {

// A page that never says hello (broken, or not our bridge) must not grow the queue forever.
constexpr std::size_t kMaxPending = 256;
// Width at zoom 1.0; debugExtraWidth() scales it with the page.
constexpr int kDebugExtraWidth = 700;

// Navigation stays inside the page folder; anything else (a link to the web, a file URI) is
// refused, and pages open no new windows.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Response decisions are left to the engine, and the cast below is valid only for these two
    // types.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = webkit_uri_request_get_uri(request);
    // FALSE hands the decision on to the engine's default handling. A new-window request is
    // refused even for a page URI, and so is a request without a URI.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && isPageUri(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

}  // namespace

// Makes no widget yet; that waits for create() on the main loop. The host is held by reference, so
// it must outlive the window.
DesktopWindow::DesktopWindow(WindowHost& host, WindowOptions options, Logger log)
    : host_(host), options_(std::move(options)), log_(std::move(log)) {}

// Releases no GTK object. destroy() has to come first, because the signal handlers hold this
// object as a bare pointer.
DesktopWindow::~DesktopWindow() = default;

// Fills the window but does not show it: the view and the box are marked visible, so they appear
// when Show() maps the window. context is used only when related is null.
void DesktopWindow::create(WebKitWebContext* context, WebKitWebView* related, const std::string& iconFile,
                           bool developerExtras, bool loadNow) {
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // GTK keeps its own reference to a toplevel. This extra one keeps window_ valid until
    // destroy() gives it back.
    g_object_ref_sink(window_);
    gtk_window_set_title(window_, options_.name == "main" ? "TELVIK" : ("TELVIK " + options_.name).c_str());
    gtk_window_set_role(window_, options_.name.c_str());
    gtk_window_set_decorated(window_, options_.frame);
    gtk_window_set_resizable(window_, options_.resizable);
    gtk_window_set_default_size(window_, options_.width, options_.height);
    if (!iconFile.empty()) gtk_window_set_icon_from_file(window_, iconFile.c_str(), nullptr);
    if (options_.center) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    if (options_.alwaysOnTop) {
        // An indicator over a game: above everything, never in the task bar, never taking focus.
        gtk_window_set_keep_above(window_, TRUE);
        gtk_window_set_skip_taskbar_hint(window_, TRUE);
        gtk_window_set_skip_pager_hint(window_, TRUE);
        gtk_window_set_focus_on_map(window_, FALSE);
        gtk_window_set_accept_focus(window_, FALSE);
    }

    // The handler is connected before the name is registered, so no message can arrive unheard.
    // The part after "::" must equal the registered name.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::shell",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
                         JSCValue* value = webkit_javascript_result_get_js_value(result);
                         // The bridge speaks in strings only; a page that posts an object or a
                         // number is ignored.
                         if (!jsc_value_is_string(value)) return;
                         char* text = jsc_value_to_string(value);
                         auto* self = static_cast<DesktopWindow*>(data);
                         // Copied so that GLib's buffer is freed before the host runs.
                         std::string frame = text ? text : "";
                         g_free(text);
                         self->host_.pageFrame(*self, std::move(frame));
                     }),
                     this);
    webkit_user_content_manager_register_script_message_handler(content, "shell");

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, developerExtras);
    // With developer extras on, the pages' console goes to the program's output as well.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, developerExtras);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The pages play no media and draw no 3D: engines they would start stay unloaded.
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
    // Pages come from the program, never from the network, and a page left behind is not
    // kept for going back.
    webkit_settings_set_enable_dns_prefetching(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);

    // Each window keeps its own content manager: its message handler tells whose page spoke.
    view_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                                   content, "settings", settings, nullptr))
                    : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                                   content, "settings", settings, nullptr));
    // The view holds its own references by now; these two came from the _new() calls.
    g_object_unref(content);
    g_object_unref(settings);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         // A new document has no bridge yet: frames wait for its hello.
                         if (event == WEBKIT_LOAD_STARTED) static_cast<DesktopWindow*>(data)->pageRunning_ = false;
                     }),
                     this);
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
                         auto* self = static_cast<DesktopWindow*>(data);
                         // Frames queue again from here until the reloaded page says hello.
                         self->pageRunning_ = false;
                         // Once take() refuses, the page stays down: pageLoaded_ is still true, so
                         // ensurePage() does not load it either, and later frames only fill the
                         // bounded queue.
                         if (!self->reloads_.take()) {
                             if (self->log_)
                                 self->log_("desktop shell: the page of window " + self->Name() +
                                            " keeps ending; it is not reloaded again");
                             return;
                         }
                         if (self->log_) self->log_("desktop shell: the page of window " + self->Name() + " ended; reloading it");
                         webkit_web_view_reload(view);
                     }),
                     this);
    // Frameless windows have no menu bar: the debug menu is the page's context menu. The
    // engine's own items (back, reload, open frame, inspect element) have no place in this
    // program; text fields keep cut, copy and paste.
    g_signal_connect(view_, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                                    gpointer data) -> gboolean {
                         const bool editable = hit && webkit_hit_test_result_context_is_editable(hit);
                         // The walk goes over a copy, because removing an item changes the menu's
                         // own list.
                         GList* items = g_list_copy(webkit_context_menu_get_items(menu));
                         for (GList* i = items; i; i = i->next) {
                             auto* item = static_cast<WebKitContextMenuItem*>(i->data);
                             const auto action = webkit_context_menu_item_get_stock_action(item);
                             const bool keep = editable && (action == WEBKIT_CONTEXT_MENU_ACTION_CUT ||
                                                            action == WEBKIT_CONTEXT_MENU_ACTION_COPY ||
                                                            action == WEBKIT_CONTEXT_MENU_ACTION_PASTE);
                             if (!keep) webkit_context_menu_remove(menu, item);
                         }
                         g_list_free(items);
                         if (GAction* debug = static_cast<DesktopWindow*>(data)->host_.debugAction()) {
                             // The separator is added only when editing items stayed above it. On
                             // plain page text Debug stands alone.
                             if (webkit_context_menu_get_n_items(menu) > 0)
                                 webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
                             webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(debug, "Debug", nullptr));
                         }
                         return webkit_context_menu_get_n_items(menu) == 0;  // nothing to offer: no menu
                     }),
                     this);
    // The button held on the page, for the move its drag area asks for.
    g_signal_connect(view_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
                         auto* self = static_cast<DesktopWindow*>(data);
                         // Double and triple clicks arrive as further events with their own types;
                         // only the plain press of the primary button can start a move.
                         if (e->type == GDK_BUTTON_PRESS && e->button == GDK_BUTTON_PRIMARY) {
                             Press p;
                             p.button = e->button;
                             p.xRoot = e->x_root;
                             p.yRoot = e->y_root;
                             p.time = e->time;
                             self->press_ = p;
                         }
                         // The press still goes on to the page, whose script decides whether it
                         // hit a drag area and asks for startMove().
                         return FALSE;
                     }),
                     this);
    // After the release a late request from the page finds no press, and startMove() does nothing.
    g_signal_connect(view_, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer data) -> gboolean {
                         static_cast<DesktopWindow*>(data)->press_.reset();
                         return FALSE;
                     }),
                     this);
    box_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
    // The box takes over the view's floating reference and the window the box's, so view_ and box_
    // are borrowed pointers that end with the window.
    gtk_box_pack_start(box_, GTK_WIDGET(view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(box_));
    gtk_widget_show(GTK_WIDGET(view_));
    gtk_widget_show(GTK_WIDGET(box_));

    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    // TRUE tells WebKit that the docking is done here, so it does not place the inspector itself.
    g_signal_connect(inspector, "attach", G_CALLBACK(+[](WebKitWebInspector* i, gpointer data) -> gboolean {
                         static_cast<DesktopWindow*>(data)->attachInspector(i);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(inspector, "detach", G_CALLBACK(+[](WebKitWebInspector* i, gpointer data) -> gboolean {
                         static_cast<DesktopWindow*>(data)->detachInspector(i);
                         return TRUE;
                     }),
                     this);
    // Also reached when the user closes the inspector, so the flag and the width are put right
    // here and not only in setDebug().
    g_signal_connect(inspector, "closed", G_CALLBACK(+[](WebKitWebInspector*, gpointer data) {
                         auto* self = static_cast<DesktopWindow*>(data);
                         self->inspectorOpen_ = false;
                         self->applySize(0);
                         self->host_.inspectorClosed(*self);
                     }),
                     this);
    // The inspector never raises its window: a hidden window (the indicator between two
    // values) keeps its inspector ready and stays hidden.
    g_signal_connect(inspector, "bring-to-front", G_CALLBACK(+[](WebKitWebInspector*, gpointer) -> gboolean { return TRUE; }),
                     nullptr);

    g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* self = static_cast<DesktopWindow*>(data);
                         self->host_.closeRequested(*self);
                         return TRUE;  // the shell decides; the window stays until it ends
                     }),
                     this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer data) -> gboolean {
                         // The mask drops Caps Lock and Num Lock, so Ctrl+D works with either on;
                         // Caps Lock turns the key into D, hence both key values. Ctrl+Shift+D
                         // leaves two modifiers and does not match.
                         auto mods = key->state & gtk_accelerator_get_default_mod_mask();
                         GAction* debug = static_cast<DesktopWindow*>(data)->host_.debugAction();
                         if (debug && mods == GDK_CONTROL_MASK && (key->keyval == GDK_KEY_d || key->keyval == GDK_KEY_D)) {
                             g_action_activate(debug, nullptr);
                             return TRUE;
                         }
                         return FALSE;
                     }),
                     this);
    // Moved to another monitor: the size and zoom of that one's work area.
    g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                         auto* self = static_cast<DesktopWindow*>(data);
                         GdkWindow* gw = gtk_widget_get_window(w);
                         // This event comes with every move and resize, including the resize that
                         // fitToMonitor() itself causes. Comparing with monitor_ limits the refit
                         // to a real change of monitor.
                         if (gw && gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw) != self->monitor_)
                             self->fitToMonitor();
                         return FALSE;
                     }),
                     this);
    // fit_ starts as 0x0, so this first call finds a change for any window of real size and
    // applies it before the page loads.
    fitToMonitor();
    if (loadNow) ensurePage();
}

// Destroying the window takes the box and the view with it. With the pointers null, a second call
// returns at once, and work already queued for the main loop finds nothing to touch.
void DesktopWindow::destroy() {
    if (!window_) return;
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
    window_ = nullptr;
    view_ = nullptr;
    box_ = nullptr;
}

// Starts the load at most once, whichever of create(), Show(), deliver() or setDebug() comes
// first. pageLoaded_ means only that the load was asked for; pageRunning_ tells whether the bridge
// answers.
void DesktopWindow::ensurePage() {
    if (pageLoaded_ || !view_) return;
    pageLoaded_ = true;
    webkit_web_view_load_uri(view_, pageUri(options_.page).c_str());
}

// Only the window grows by extraWidth; the view goes on asking for the fitted size, which leaves
// the extra to the inspector. With a fit of 1000x700 and 700 extra, the window becomes 1700x700
// and the page still asks for 1000. widened_ lets a later refit keep the extra.
void DesktopWindow::applySize(int extraWidth) {
    widened_ = extraWidth > 0;
    // A window the user cannot resize takes the size its content asks for.
    gtk_widget_set_size_request(GTK_WIDGET(view_), fit_.width, fit_.height);
    gtk_window_set_default_size(window_, fit_.width + extraWidth, fit_.height);
    gtk_window_resize(window_, fit_.width + extraWidth, fit_.height);
}

// Adding 0.5 rounds to the nearest pixel: at zoom 0.667 the product is 466.9 and the result 467,
// where plain truncation would give 466.
int DesktopWindow::debugExtraWidth() const { return int(kDebugExtraWidth * fit_.zoom + 0.5); }

// Finds the monitor, computes the fit and sets the zoom, then touches sizes only if they changed.
// Runs from create(), before each Show() and on a change of monitor.
void DesktopWindow::fitToMonitor() {
    if (!window_) return;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* monitor = nullptr;
    if (gw && gtk_widget_get_mapped(GTK_WIDGET(window_))) monitor = gdk_display_get_monitor_at_window(display, gw);
    // Not on the screen yet: it opens centred on the primary monitor.
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    // A display may name no primary monitor, so the first one serves. With none at all the wanted
    // size stands at zoom 1.0.
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    monitor_ = monitor;
    FittedSize fit{options_.width, options_.height, 1.0};
    // Only the main window is fitted: the indicator is small and placed by the program.
    if (monitor && !options_.resizable && !options_.alwaysOnTop) {
        GdkRectangle area;
        gdk_monitor_get_workarea(monitor, &area);  // logical pixels: a HiDPI monitor gets the same size
        fit = fitToWorkArea(options_.width, options_.height, area.width, area.height);
    }
    // Must be compared before fit_ is overwritten. A resizable window gets the same fit each time,
    // so the early return below keeps Show() from undoing a size the user chose.
    const bool changed = fit.width != fit_.width || fit.height != fit_.height;
    fit_ = fit;
    // Set ahead of the early return, as the zoom can differ while the size does not.
    if (webkit_web_view_get_zoom_level(view_) != fit_.zoom) webkit_web_view_set_zoom_level(view_, fit_.zoom);
    if (!changed) return;
    if (log_ && fit_.zoom != 1.0)
        log_("desktop shell: window " + Name() + " fitted to its monitor's work area: " + std::to_string(fit_.width) + "x" +
             std::to_string(fit_.height));
    // A docked inspector gets its width from its own request, so that follows the new zoom
    // together with the window's extra width.
    if (GtkWidget* iv = inspectorOpen_ ? GTK_WIDGET(webkit_web_inspector_get_web_view(webkit_web_view_get_inspector(view_)))
                                       : nullptr)
        gtk_widget_set_size_request(iv, debugExtraWidth(), fit_.height);
    applySize(widened_ ? debugExtraWidth() : 0);
}

// Needs the recorded press, since GTK wants the button, the screen position and the event time of
// the click that began the drag.
void DesktopWindow::startMove() {
    if (!window_ || !press_ || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
    // The window system moves the window while the button stays down, from where it went down.
    gtk_window_begin_move_drag(window_, int(press_->button), int(press_->xRoot), int(press_->yRoot), press_->time);
    // The window system takes over the pointer, so the release may not reach the view. Clearing
    // the press here keeps an old one from starting another move.
    press_.reset();
}

void DesktopWindow::pageHello() {
    // Has to be set before the loop: otherwise deliver() would put each frame back in the queue
    // and the loop would never end. Frames go out in the order they came.
    pageRunning_ = true;
    while (!pending_.empty()) {
        std::string f = std::move(pending_.front());
        pending_.pop_front();
        deliver(std::move(f));
    }
}

void DesktopWindow::deliver(std::string frameJson) {
    if (!view_) return;
    // Comes before the queue test, so the first frame for a page not yet loaded also starts its
    // load.
    ensurePage();
    if (!pageRunning_) {
        // The oldest frame gives way: with 256 waiting, the next one pushes out the first.
        if (pending_.size() >= kMaxPending) pending_.pop_front();
        pending_.push_back(std::move(frameJson));
        return;
    }
    // A JSON text is a JavaScript expression; the page's bridge takes it from here.
    std::string script = "window.__shellReceive && window.__shellReceive(" + frameJson + ");";
    // No callback is passed, so neither a result nor a script error comes back here. A page
    // without the receiver function drops the frame quietly.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void DesktopWindow::setDebug(bool on) {
    if (!view_) return;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    if (on) {
        // The window grows before the inspector shows, so there is room for it when
        // attachInspector() docks it.
        applySize(debugExtraWidth());
        ensurePage();
        inspectorOpen_ = true;
        webkit_web_inspector_show(inspector);
    } else {
        // The flag falls before the close. The "closed" handler clears it and shrinks the window
        // as well, and repeating either changes nothing.
        const bool wasOpen = inspectorOpen_;
        inspectorOpen_ = false;
        if (wasOpen) webkit_web_inspector_close(inspector);
        // Runs even if no inspector was open, so a widened window returns to its fitted size in
        // any case.
        applySize(0);
    }
}

void DesktopWindow::attachInspector(WebKitWebInspector* inspector) {
    // Docked on the right, in the 700 pixels the window grew by.
    GtkWidget* iv = GTK_WIDGET(webkit_web_inspector_get_web_view(inspector));
    // An inspector already docked here must not be packed a second time.
    if (!iv || gtk_widget_get_parent(iv) == GTK_WIDGET(box_)) return;
    gtk_widget_set_size_request(iv, debugExtraWidth(), fit_.height);
    // Packed without expanding: the inspector keeps its requested width and the page takes the
    // rest.
    gtk_box_pack_end(box_, iv, FALSE, FALSE, 0);
    gtk_widget_show(iv);
    applySize(debugExtraWidth());
}

// inspectorOpen_ stays true, since the inspector lives on in a window of its own and
// setDebug(false) must still close it.
void DesktopWindow::detachInspector(WebKitWebInspector* inspector) {
    GtkWidget* iv = GTK_WIDGET(webkit_web_inspector_get_web_view(inspector));
    if (iv && gtk_widget_get_parent(iv) == GTK_WIDGET(box_)) gtk_container_remove(GTK_CONTAINER(box_), iv);
    // The inspector in its own window: this one back to its own size.
    applySize(0);
}

void DesktopWindow::Show() {
    onMainThread([this] {
        // The window may have been destroyed between the call and this turn of the loop.
        if (!window_) return;
        ensurePage();
        fitToMonitor();
        // The window system may place a window afresh when it is mapped, so the last Move() is
        // asked for again.
        if (position_) gtk_window_move(window_, position_->first, position_->second);
        // Presenting a window asks for focus, which an always-on-top one must not take; it is
        // merely shown.
        if (options_.alwaysOnTop) {
            gtk_widget_show(GTK_WIDGET(window_));
            gtk_window_set_keep_above(window_, TRUE);
        } else {
            gtk_window_deiconify(window_);
            gtk_window_present(window_);
        }
    });
}

void DesktopWindow::Hide() {
    onMainThread([this] {
        if (window_) gtk_widget_hide(GTK_WIDGET(window_));
    });
}

void DesktopWindow::Minimize() {
    onMainThread([this] {
        if (window_) gtk_window_iconify(window_);
    });
}

void DesktopWindow::Move(int x, int y) {
    onMainThread([this, x, y] {
        if (!window_) return;
        // Remembered for later Show() calls too, so a move made while hidden is not lost.
        position_ = {x, y};
        gtk_window_move(window_, x, y);
    });
}

void DesktopWindow::OpenDevTools() {
    onMainThread([this] {
        // A repeated request must not resize a window whose inspector is already open.
        if (!view_ || inspectorOpen_) return;
        setDebug(true);
    });
}

void DesktopWindow::CloseDevTools() {
    onMainThread([this] {
        if (view_ && inspectorOpen_) setDebug(false);
    });
}

void DesktopWindow::Send(const Message& message) {
    // The message is encoded on the caller's thread, so it need not outlive the call; only the
    // finished text crosses to the main loop. The lambda is mutable so that it can move that text
    // on.
    onMainThread([this, frame = encodeEnvelope(message)]() mutable { deliver(std::move(frame)); });
}

}  // namespace telvik::shell::desktop
