// The macro library.
#include "app/dispatch/handlers.hpp"
#include "app/store/macros.hpp"

namespace telvik::app::handlers {

using driver::codec::toJSON;
using shell::Result;

namespace {

// true, or the failure text as the "error" reply.
Result flagOrText(const store::MacroStatus& s) {
    // Success is a plain true with no text beside it; s.error is read only when ok is false.
    if (s.ok) return Result::reply(kTrue);
    // The same text goes out twice: encoded as JSON for the reply's payload, and raw as the
    // failure's reason. A text such as no "x" must have its quotes escaped before it can stand in
    // the payload.
    return Result::error(toJSON(s.error), s.error);
}

}  // namespace

// The request's payload is not looked at, so a missing or odd one is no error here.
shell::Result GetMacroCategorys(HandlerContext& c, shell::Window&, const shell::Message&) { return Result::reply(toJSON(store::getMacroCategorys(c.state.dataFolder))); }

// Three outcomes reach the page: true, an "error" with false when the payload does not decode, and
// an "error" with the store's text when the store refuses. The page can tell the last two apart by
// the payload's kind.
shell::Result AddMacroCategory(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::Category p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flagOrText(store::addMacroCategory(c.state.dataFolder, p.Category, c.state.texts()));
}

shell::Result DelMacroCategory(HandlerContext& c, shell::Window& w, const shell::Message& m) {
    payload::Category p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flagOrText(store::delMacroCategory(c.state.dataFolder, p.Category, c.state.texts()));
}

// After decoding there is no failure path: whatever list the store returns is the reply. The
// dispatch table lets these requests take turns on one task, so slow work added here would hold up
// the next one.
shell::Result GetMacros(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::Category p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return Result::reply(toJSON(store::getMacros(c.state.dataFolder, p.Category)));
}

shell::Result AddMacro(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::Macro p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flagOrText(store::addMacro(c.state.dataFolder, p.Category, p.Name, c.state.texts()));
}

shell::Result DelMacro(HandlerContext& c, shell::Window& w, const shell::Message& m) {
    payload::Macro p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flagOrText(store::delMacro(c.state.dataFolder, p.Category, p.Name, c.state.texts()));
}

shell::Result ReadMacro(HandlerContext& c, shell::Window&, const shell::Message& m) {
    payload::Macro p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    // An absent macro is an ordinary reply of null, not an "error".
    return recordOrNull(store::readMacro(c.state.dataFolder, p.Category, p.Name));
}

shell::Result SaveMacro(HandlerContext& c, shell::Window& w, const shell::Message& m) {
    payload::SaveMacro p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return flagOrText(store::saveMacro(c.state.dataFolder, p.Category, p.Name, p.Macrofile, c.state.texts()));
}

// The store gets the path alone, without the data folder, and the record read goes back to the
// page. A failed import gives null with no reason.
shell::Result ImportMacro(HandlerContext&, shell::Window&, const shell::Message& m) {
    payload::Path p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    return recordOrNull(store::importMacro(p.Path));
}

shell::Result ExportMacro(HandlerContext& c, shell::Window& w, const shell::Message& m) {
    payload::ExportMacro p;
    if (std::string why = decode(m, p); !why.empty()) return payloadError(why);
    // The macro's content comes from the request, not from a lookup by name, so what is exported
    // is what the page sent, saved or not.
    return flagOrText(store::exportMacro(p.Name, p.Macrofile, p.Path, c.state.texts()));
}

}  // namespace telvik::app::handlers
