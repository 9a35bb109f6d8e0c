// Saved, imported and exported key maps.
#include "app/dispatch/handlers.hpp"
#include "app/store/profiles.hpp"

namespace telvik::app::handlers {

TELVIK_HANDLER(GetProfile) {
    TELVIK_DECODE(ModelID, p);
    // Null when the store returns no profile for the model.
    return recordOrNull(store::getProfile(c.state.dataFolder, p.ModelID));
}

TELVIK_HANDLER(SetProfile) {
    TELVIK_DECODE(SetProfile, p);
    // A failure is a plain false on the callback, without a reason.
    return flag(store::setProfile(c.state.dataFolder, p.ModelID, p.Profile));
}

TELVIK_HANDLER(ImportProfile) {
    TELVIK_DECODE(ImportProfile, p);
    return recordOrNull(store::importProfile(p.ModelID, p.Path));
}

TELVIK_HANDLER(ExportProfile) {
    TELVIK_DECODE(ExportProfile, p);
    // Exports the profile sent by the page, so edits not yet saved are included.
    return flag(store::exportProfile(p.ModelID, p.Profile, p.Path));
}

}  // namespace telvik::app::handlers
