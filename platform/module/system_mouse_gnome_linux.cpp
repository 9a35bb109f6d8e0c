// GNOME's mouse settings through GSettings, the module telvik-gnome-mouse.so. Without the
// schema (no GNOME settings installed) every value reads 0 or false and nothing can be set.
#include <gio/gio.h>

#include <cmath>
#include <string>
#include <type_traits>

#include "platform/system_mouse_module.hpp"
#include "platform/wheel_lines.hpp"

namespace telvik::platform {

namespace {

constexpr const char* kSchema = "org.gnome.desktop.peripherals.mouse";

// The system speed 1..20 has its default 10 at GNOME's 0; each half maps linearly onto
// -1..0 and 0..1.
double toGnomeSpeed(std::uint32_t speed) {
    return speed <= 10 ? (static_cast<double>(speed) - 10.0) / 9.0 : (static_cast<double>(speed) - 10.0) / 10.0;
}
std::uint32_t fromGnomeSpeed(double g) {
    if (!(g >= -1.0)) g = -1.0;  // also NaN
    if (g > 1.0) g = 1.0;
    long s = g <= 0 ? std::lround(g * 9.0) + 10 : std::lround(g * 10.0) + 10;
    return static_cast<std::uint32_t>(s < 1 ? 1 : s > 20 ? 20 : s);
}

struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct SchemaUnref {
    void operator()(GSettingsSchema* s) const { g_settings_schema_unref(s); }
};
using SettingsPtr = std::unique_ptr<GSettings, Unref>;
using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

struct Settings {
    SchemaPtr schema;
    SettingsPtr settings;
    bool has(const char* key) const { return schema && g_settings_schema_has_key(schema.get(), key); }
};

// A fresh handle each time: the schema may be installed while we run, and GSettings
// objects are cheap.
Settings open() {
    Settings s;
    GSettingsSchemaSource* src = g_settings_schema_source_get_default();
    if (!src) return s;
    s.schema.reset(g_settings_schema_source_lookup(src, kSchema, TRUE));
    if (!s.schema) return s;
    s.settings.reset(g_settings_new_full(s.schema.get(), nullptr, nullptr));
    if (!s.settings) s.schema.reset();
    return s;
}

bool inRange(const Settings& s, const char* key, GVariant* value) {
    GSettingsSchemaKey* k = g_settings_schema_get_key(s.schema.get(), key);
    bool ok = g_variant_is_of_type(value, g_settings_schema_key_get_value_type(k)) &&
              g_settings_schema_key_range_check(k, value);
    g_settings_schema_key_unref(k);
    return ok;
}

// Writes one value after checking its type and range (GSettings only warns on a bad one).
bool setValue(const Settings& s, const char* key, GVariant* value) {
    g_variant_ref_sink(value);
    bool ok = s.has(key) && inRange(s, key, value) && g_settings_set_value(s.settings.get(), key, value);
    g_variant_unref(value);
    return ok;
}

class GnomeSystemMouse : public SystemMouse {
public:
    explicit GnomeSystemMouse(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}

    SystemConfig get() override {
        SystemConfig c;
        Settings s = open();
        if (s.has("speed")) c.MouseSpeed = fromGnomeSpeed(g_settings_get_double(s.settings.get(), "speed"));
        c.WheelScrollLines = readWheelLines(folder_);
        if (!s.settings) return c;
        if (s.has("accel-profile")) {
            gchar* profile = g_settings_get_string(s.settings.get(), "accel-profile");
            // "default" is the device's own profile, which libinput makes adaptive for mice.
            c.PointerAccuracy = profile && (std::string(profile) == "adaptive" || std::string(profile) == "default");
            g_free(profile);
        }
        if (s.has("double-click")) {
            gint ms = g_settings_get_int(s.settings.get(), "double-click");
            c.DoubleClickTime = ms > 0 ? static_cast<std::uint32_t>(ms) : 0;
        }
        return c;
    }

    bool set(const SystemConfig& c) override {
        Settings s = open();
        if (!s.settings) return false;
        // 1. The speed; the system knows 1 to 20 only.
        if (c.MouseSpeed < 1 || c.MouseSpeed > 20) return false;
        if (!setValue(s, "speed", g_variant_new_double(toGnomeSpeed(c.MouseSpeed)))) return false;
        // 2. The wheel lines.
        if (!writeWheelLines(folder_, c.WheelScrollLines)) return finish(s, false);
        // 3. Precision and double-click time, skipped when the desktop lacks them.
        if (!s.has("accel-profile") || !s.has("double-click")) return finish(s, true);
        // 4.
        if (!setValue(s, "accel-profile", g_variant_new_string(c.PointerAccuracy ? "adaptive" : "flat")))
            return finish(s, false);
        // 5.
        if (c.DoubleClickTime > static_cast<std::uint32_t>(G_MAXINT32)) return finish(s, false);
        if (!setValue(s, "double-click", g_variant_new_int32(static_cast<gint32>(c.DoubleClickTime))))
            return finish(s, false);
        return finish(s, true);
    }

    // GNOME has no wheel-lines setting: the lines are only kept for the pages, so they are
    // not offered as something the desktop applies.
    SystemSupport supports() override {
        Settings s = open();
        SystemSupport out{"Linux"};
        out.MouseSpeed = s.has("speed");
        // Precision and double-click time are applied together, only where both exist.
        out.PointerAccuracy = out.DoubleClickTime = s.has("accel-profile") && s.has("double-click");
        return out;
    }

private:
    // Hands the written values to the settings daemon before returning.
    static bool finish(const Settings&, bool result) {
        g_settings_sync();
        return result;
    }

    std::optional<std::filesystem::path> folder_;
};

}  // namespace
}  // namespace telvik::platform

extern "C" __attribute__((visibility("default"))) telvik::platform::SystemMouse* telvik_system_mouse_new(
    const std::optional<std::filesystem::path>* dataFolder) {
    return new telvik::platform::GnomeSystemMouse(dataFolder ? *dataFolder : std::nullopt);
}

// The loader's type and this definition must agree.
static_assert(std::is_same_v<telvik::platform::SystemMouseModuleEntry, decltype(&telvik_system_mouse_new)>);
