// The macro library.
#include "app/dispatch/handlers.hpp"
#include "app/store/macros.hpp"

namespace telvik::app::handlers {

using driver::codec::toJSON;
using shell::Result;

namespace {

// true, or the failure text as the "error" reply.
Result flagOrText(const store::MacroStatus& s) {
    if (s.ok) return Result::reply(kTrue);
    return Result::error(toJSON(s.error), s.error);
}

}  // namespace

TELVIK_HANDLER(GetMacroCategorys) { return Result::reply(toJSON(store::getMacroCategorys(c.state.dataFolder))); }

TELVIK_HANDLER(AddMacroCategory) {
    TELVIK_DECODE(Category, p);
    return flagOrText(store::addMacroCategory(c.state.dataFolder, p.Category, c.state.texts()));
}

TELVIK_HANDLER(DelMacroCategory) {
    TELVIK_DECODE(Category, p);
    return flagOrText(store::delMacroCategory(c.state.dataFolder, p.Category, c.state.texts()));
}

TELVIK_HANDLER(GetMacros) {
    TELVIK_DECODE(Category, p);
    return Result::reply(toJSON(store::getMacros(c.state.dataFolder, p.Category)));
}

TELVIK_HANDLER(AddMacro) {
    TELVIK_DECODE(Macro, p);
    return flagOrText(store::addMacro(c.state.dataFolder, p.Category, p.Name, c.state.texts()));
}

TELVIK_HANDLER(DelMacro) {
    TELVIK_DECODE(Macro, p);
    return flagOrText(store::delMacro(c.state.dataFolder, p.Category, p.Name, c.state.texts()));
}

TELVIK_HANDLER(ReadMacro) {
    TELVIK_DECODE(Macro, p);
    return recordOrNull(store::readMacro(c.state.dataFolder, p.Category, p.Name));
}

TELVIK_HANDLER(SaveMacro) {
    TELVIK_DECODE(SaveMacro, p);
    return flagOrText(store::saveMacro(c.state.dataFolder, p.Category, p.Name, p.Macrofile, c.state.texts()));
}

TELVIK_HANDLER(ImportMacro) {
    TELVIK_DECODE(Path, p);
    return recordOrNull(store::importMacro(p.Path));
}

TELVIK_HANDLER(ExportMacro) {
    TELVIK_DECODE(ExportMacro, p);
    return flagOrText(store::exportMacro(p.Name, p.Macrofile, p.Path, c.state.texts()));
}

}  // namespace telvik::app::handlers
