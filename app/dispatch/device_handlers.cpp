// Device operations, through the device manager.
#include "app/dispatch/handlers.hpp"
#include "app/events/event_pusher.hpp"
#include "app/music/music_le_manager.hpp"
#include "app/store/profiles.hpp"
#include "app/upgrade.hpp"
#include "driver/manager/manager.hpp"

namespace telvik::app::handlers {

using driver::codec::toJSON;
using shell::Result;

namespace {

// Lighting modes above this one are the music effects (101 to 110), drawn by the host.
constexpr std::uint8_t kLastDeviceEffect = 100;

// Settles the optional lists of a payload in one place: a null list becomes an empty vector, so
// the setters below can pass the result on without a null check. A list that was left out and one
// sent empty look the same from here on. The elements are copied, and the payload keeps its own.
template <class T>
std::vector<T> listOf(const driver::List<T>& l) {
    return l ? *l : std::vector<T>{};
}

// A list the device gave: none (a failure) is null.
template <class T>
Result listReply(const std::vector<T>& v) {
    // The device manager's getters hand back a plain vector, so emptiness is the one sign of
    // failure available here; the page gets null rather than an empty array.
    if (v.empty()) return Result::reply("null");
    return Result::reply(toJSON(v));
}

}  // namespace

shell::Result GetDeviceList(HandlerContext& c, shell::Window& w, const shell::Message& m) {
    // The list goes in together with its encoder instead of as finished text, which leaves it to
    // deviceList whether and when toJSON runs.
    return Result::reply(
        c.deviceList.get(c.state.dm().GetDeviceList(), [](const driver::DeviceMap& list) { return toJSON(list); }));
}

shell::Result GetUnusableDevices(HandlerContext& c, shell::Window&, const shell::Message&) {
    return Result::reply(events::unusableDevicesJSON(c.state.dm().GetUnusableDevices()));
}

shell::Result GetDPI(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::Device p;
    // decode fills p and returns the reason when it cannot. The handlers from here down share this
    // step, so a payload that does not decode is answered with an error before any device is
    // touched.
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return listReply(c.state.dm().GetDPI(p.Device));
}

shell::Result SetDPI(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SetDPI p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    auto dpis = listOf(p.DPI.DPIs);
    auto levels = listOf(p.DPI.DPILevels);
    bool ok = c.state.dm().SetDPI(p.Device, dpis, levels);
    // The cache follows the device: it takes the new values only after the device manager reported
    // success, and it gets the same unpacked lists that were sent. p.Mode goes to the cache alone;
    // SetDPI on the manager has no use for it.
    if (ok) c.notifier.dpiCache().afterSetDPI(p.Device, p.Mode, dpis, levels);
    return flag(ok);
}

shell::Result SetMode(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SetMode p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    bool ok = c.state.dm().SetMode(p.Device, p.Mode);
    // As in SetDPI, a refused change leaves the cache at the mode it had.
    if (ok) c.notifier.dpiCache().afterSetMode(p.Device, p.Mode);
    return flag(ok);
}

shell::Result SetReportRate(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SetReportRate p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flag(c.state.dm().SetReportRate(p.Device, listOf(p.ReportRate.USBReports), listOf(p.ReportRate.WLReports)));
}

shell::Result SetAdvanceSetting(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SetAdvanceSetting p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flag(c.state.dm().SetAdvanceSetting(p.Device, p.AdvanceSetting));
}

shell::Result GetConfigData(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::Device p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return recordOrNull(c.state.dm().GetConfigData(p.Device));
}

shell::Result SetConfigData(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SetConfigData p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flag(c.state.dm().SetConfigData(p.Device, p.Config));
}

shell::Result SetLEDEffect(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SetLEDEffect p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    // The bound is inclusive: BLMode 100 still goes to the device as it is, 101 takes the music
    // path below.
    if (p.LEDEffect.BLMode <= kLastDeviceEffect) {
        // An effect of the device's own ends the music lighting before it is sent.
        c.state.mlem().StopMusicLE(p.Device);
        // The reply is the device's answer alone. The music lighting has been stopped by now and
        // stays so even if the device refuses the effect.
        return flag(c.state.dm().SetLEDEffect(p.Device, p.LEDEffect));
    }
    // A music effect: the host streams the frames, the keyboard shows what it is sent. The
    // page learns whether the music lighting runs; the device's answer does not change that.
    const bool ok = c.state.mlem().SetMusicLE(p.Device, p.LEDEffect);
    // Only the mode differs in this copy. With BLMode 103, SetMusicLE sees 103 while the device is
    // sent kStreamedFramesEffect, along with the page's other effect settings.
    driver::LEDEffect streamed = p.LEDEffect;
    streamed.BLMode = music::kStreamedFramesEffect;
    c.state.dm().SetLEDEffect(p.Device, streamed);
    return flag(ok);
}

shell::Result GetCustomLE(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::Device p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return listReply(c.state.dm().GetCustomLE(p.Device));
}

shell::Result SetCustomLE(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SetCustomLE p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flag(c.state.dm().SetCustomLE(p.Device, listOf(p.CustomLE)));
}

shell::Result Reset(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::Device p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flag(c.state.dm().Reset(p.Device));
}

shell::Result SetKeyDefine(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SetKeyDefine p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    // Macro keys carry only their library names; the steps come from the library.
    driver::Profile filled = store::processProfileMacros(c.state.dataFolder, std::move(p.Profile));
    // Send filled, not p.Profile, which was moved from on the line above.
    return flag(c.state.dm().SetKeyDefine(p.Device, filled));
}

shell::Result UpgradeFireware(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::UpgradeFireware p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    // Runs on this request's task for the whole upgrade; progress goes out as events.
    std::string failure = upgradeFireware(c.state, c.notifier, p.Device, p.ModelID);
    // An empty text means success. Otherwise the same text goes out twice, JSON-encoded and plain.
    if (failure.empty()) return Result::reply(kTrue);
    return Result::error(toJSON(failure), failure);
}

}  // namespace telvik::app::handlers
