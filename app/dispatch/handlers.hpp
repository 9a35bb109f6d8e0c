// The handlers of the main window's requests, one function per name, grouped by area
// (devices, profiles, macros, settings, windows). Each decodes its payload first: a payload
// that is missing or does not decode (a wrong kind, a number out of the field's range)
// gives the reply "error" with payload false.
#pragma once

#include <string>
#include <vector>

#include "app/dispatch/dispatcher.hpp"
#include "app/dispatch/payloads.hpp"
#include "codec/record_reader.hpp"

namespace telvik::app::handlers {

using Handler = shell::Result (*)(HandlerContext&, shell::Window&, const shell::Message&);

inline constexpr const char* kTrue = "true";
inline constexpr const char* kFalse = "false";

// Decodes the request's payload into `out`; the failure text when it is missing or does
// not decode.
template <class T>
std::string decode(const shell::Message& m, T& out) {
    if (!m.payload) return "unexpected end of JSON input";
    auto status = driver::codec::fromJSON(*m.payload, out);
    return status.ok() ? std::string() : status.message();
}

// A payload that did not decode: the reply "error" with false and why.
inline shell::Result payloadError(const std::string& why) { return shell::Result::error(kFalse, why); }

inline shell::Result flag(bool ok) { return shell::Result::reply(ok ? kTrue : kFalse); }

// A record or null.
template <class T>
shell::Result recordOrNull(const std::optional<T>& v) {
    return shell::Result::reply(v ? driver::codec::toJSON(*v) : "null");
}

// Every handler has the shape of Handler: the application's context, the window the request
// came from, the request.

// ---- windows and application control ----
shell::Result OpenDevTools(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result CloseDevTools(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result CheckDriver(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result CloseApp(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result MinimizeApp(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result ShowWindow(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result HideWindow(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result GetSoftwareVersion(HandlerContext& c, shell::Window& w, const shell::Message& m);
// ---- devices ----
shell::Result GetDeviceList(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result GetUnusableDevices(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result GetDPI(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SetDPI(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SetMode(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SetReportRate(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SetAdvanceSetting(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result GetConfigData(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SetConfigData(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SetLEDEffect(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result GetCustomLE(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SetCustomLE(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result Reset(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SetKeyDefine(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result UpgradeFireware(HandlerContext& c, shell::Window& w, const shell::Message& m);
// ---- profiles ----
shell::Result GetProfile(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SetProfile(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result ImportProfile(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result ExportProfile(HandlerContext& c, shell::Window& w, const shell::Message& m);
// ---- macro library ----
shell::Result GetMacroCategorys(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result AddMacroCategory(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result DelMacroCategory(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result GetMacros(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result AddMacro(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result DelMacro(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result ReadMacro(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SaveMacro(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result ImportMacro(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result ExportMacro(HandlerContext& c, shell::Window& w, const shell::Message& m);
// ---- settings (the application's and the system mouse's) ----
shell::Result GetSystemConfig(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SetSystemConfig(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result GetSystemSupport(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result LoadAppConfig(HandlerContext& c, shell::Window& w, const shell::Message& m);
shell::Result SaveAppConfig(HandlerContext& c, shell::Window& w, const shell::Message& m);

}  // namespace telvik::app::handlers
