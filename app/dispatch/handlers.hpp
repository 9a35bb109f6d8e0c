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

// Payload failures: the reply "error" with false.
#define TELVIK_DECODE(Type, var)                                                   \
    payload::Type var;                                                             \
    if (std::string why = handlers::decode(m, var); !why.empty()) return shell::Result::error(handlers::kFalse, why)

inline shell::Result flag(bool ok) { return shell::Result::reply(ok ? kTrue : kFalse); }

// A record or null.
template <class T>
shell::Result recordOrNull(const std::optional<T>& v) {
    return shell::Result::reply(v ? driver::codec::toJSON(*v) : "null");
}

#define TELVIK_HANDLER(name)                                                                             \
    shell::Result name([[maybe_unused]] HandlerContext& c, [[maybe_unused]] shell::Window& w, \
                       [[maybe_unused]] const shell::Message& m)

// ---- windows and application control ----
TELVIK_HANDLER(OpenDevTools);
TELVIK_HANDLER(CloseDevTools);
TELVIK_HANDLER(CheckDriver);
TELVIK_HANDLER(CloseApp);
TELVIK_HANDLER(MinimizeApp);
TELVIK_HANDLER(ShowWindow);
TELVIK_HANDLER(HideWindow);
TELVIK_HANDLER(GetSoftwareVersion);
// ---- devices ----
TELVIK_HANDLER(GetDeviceList);
TELVIK_HANDLER(GetUnusableDevices);
TELVIK_HANDLER(GetDPI);
TELVIK_HANDLER(SetDPI);
TELVIK_HANDLER(SetMode);
TELVIK_HANDLER(SetReportRate);
TELVIK_HANDLER(SetAdvanceSetting);
TELVIK_HANDLER(GetConfigData);
TELVIK_HANDLER(SetConfigData);
TELVIK_HANDLER(SetLEDEffect);
TELVIK_HANDLER(GetCustomLE);
TELVIK_HANDLER(SetCustomLE);
TELVIK_HANDLER(Reset);
TELVIK_HANDLER(SetKeyDefine);
TELVIK_HANDLER(UpgradeFireware);
// ---- profiles ----
TELVIK_HANDLER(GetProfile);
TELVIK_HANDLER(SetProfile);
TELVIK_HANDLER(ImportProfile);
TELVIK_HANDLER(ExportProfile);
// ---- macro library ----
TELVIK_HANDLER(GetMacroCategorys);
TELVIK_HANDLER(AddMacroCategory);
TELVIK_HANDLER(DelMacroCategory);
TELVIK_HANDLER(GetMacros);
TELVIK_HANDLER(AddMacro);
TELVIK_HANDLER(DelMacro);
TELVIK_HANDLER(ReadMacro);
TELVIK_HANDLER(SaveMacro);
TELVIK_HANDLER(ImportMacro);
TELVIK_HANDLER(ExportMacro);
// ---- settings (the application's and the system mouse's) ----
TELVIK_HANDLER(GetSystemConfig);
TELVIK_HANDLER(SetSystemConfig);
TELVIK_HANDLER(GetSystemSupport);
TELVIK_HANDLER(LoadAppConfig);
TELVIK_HANDLER(SaveAppConfig);

}  // namespace telvik::app::handlers
