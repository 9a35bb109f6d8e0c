// Saved, imported and exported key maps.
#include "app/dispatch/handlers.hpp"
#include "app/store/profiles.hpp"

namespace telvik::app::handlers {

shell::Result GetProfile(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::ModelID p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    // An absent profile is answered with null through the normal callback, so the page must expect
    // null as well as a record.
    return recordOrNull(store::getProfile(c.state.dataFolder, p.ModelID));
}

shell::Result SetProfile(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::SetProfile p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    // A failed save is the callback with false, without a reason; the "error" reply is left to
    // payloads that do not decode.
    return flag(store::setProfile(c.state.dataFolder, p.ModelID, p.Profile));
}

// The data folder is not passed on: the imported record is only returned to the page.
shell::Result ImportProfile(HandlerContext&, shell::Window&, const shell::Message& m) {
    payload::ImportProfile p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return recordOrNull(store::importProfile(p.ModelID, p.Path));
}

shell::Result ExportProfile(HandlerContext&, shell::Window&, const shell::Message& m) {
    payload::ExportProfile p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    // Exports the profile carried in the request, not one looked up by ModelID.
    return flag(store::exportProfile(p.ModelID, p.Profile, p.Path));
}

}  // namespace telvik::app::handlers
