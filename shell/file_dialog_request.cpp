/*
 * Turns a page's dialog request into a bounded FileDialogRequest and the user's choice back into
 * an answer frame. pageFileDialogRequest checks the frame and the window's permission, has
 * parseFileDialogRequest read and trim the options, then settles the title. After the dialog,
 * withFilterExtension completes a chosen path and fileDialogAnswer wraps the result under the
 * request's id.
 */
#include "shell/file_dialog_request.hpp"

#include <algorithm>
#include <cctype>

#include "codec/json_writer.hpp"
#include "codec/record_reader.hpp"

namespace telvik::shell {

namespace {

constexpr std::size_t kMaxText = 200;
constexpr std::size_t kMaxPath = 4096;
constexpr std::size_t kMaxFilters = 16;
constexpr std::size_t kMaxExtensions = 16;
constexpr std::size_t kMaxExtension = 16;

// Extensions are optional so that a filter lacking them still parses; it is then left out alone
// rather than failing the whole request.
struct PageFilter {
    std::string name;
    std::optional<std::vector<std::string>> extensions;
};
TELVIK_RECORD(PageFilter, name, extensions)

struct PageDialogOptions {
    std::string title;
    std::string defaultPath;
    std::optional<std::vector<PageFilter>> filters;
};
TELVIK_RECORD(PageDialogOptions, title, defaultPath, filters)

std::string cut(std::string s, std::size_t n) {
    // Sizes are bytes, not characters. Past the limit, trailing continuation bytes go first and
    // then their lead byte, so a non-ASCII character at the cut is removed as a whole.
    if (s.size() <= n) return s;
    s.resize(n);
    // Never leave half a UTF-8 sequence at the end.
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
    if (!s.empty() && (static_cast<unsigned char>(s.back()) & 0x80)) s.pop_back();
    return s;
}

// The star counts only as the whole text. "kpf" passes; "tar.gz", ".kpf" and an empty text do not,
// as dots are not alphanumeric.
bool plainExtension(const std::string& e) {
    if (e == "*") return true;
    return !e.empty() && e.size() <= kMaxExtension &&
           std::all_of(e.begin(), e.end(), [](unsigned char c) { return std::isalnum(c); });
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

std::optional<FileDialogRequest> parseFileDialogRequest(bool save, std::string_view json) {
    PageDialogOptions o;
    if (!codec::fromJSON(json, o).ok()) return std::nullopt;
    FileDialogRequest r;
    r.save = save;
    r.title = cut(std::move(o.title), kMaxText);
    // An overlong path is dropped, not cut: a shortened path would name a different place.
    r.defaultPath = o.defaultPath.size() > kMaxPath ? std::string() : std::move(o.defaultPath);
    if (o.filters) {
        for (auto& f : *o.filters) {
            // Counts the filters kept so far, so ones dropped for having no usable extension do
            // not use up the 16.
            if (r.filters.size() == kMaxFilters) break;
            FileFilter ff;
            ff.name = cut(std::move(f.name), kMaxText);
            if (f.extensions)
                for (auto& e : *f.extensions)
                    if (ff.extensions.size() < kMaxExtensions && plainExtension(e)) ff.extensions.push_back(e);
            if (!ff.extensions.empty()) r.filters.push_back(std::move(ff));
        }
    }
    return r;
}

bool isFileDialogOperation(const PageFrame& frame) {
    return frame.shell && (*frame.shell == "openFile" || *frame.shell == "saveFile") && frame.id;
}

std::optional<FileDialogRequest> pageFileDialogRequest(const PageFrame& frame, const WindowOptions& window,
                                                       const std::function<std::string(std::string_view)>& translate) {
    // Only a window whose page may use native dialogs gets them.
    if (!isFileDialogOperation(frame) || !window.remoteModule) return std::nullopt;
    // A frame without a payload is read as an empty options object.
    auto req = parseFileDialogRequest(*frame.shell == "saveFile", frame.payload.present() ? frame.payload.text : "{}");
    if (!req) return std::nullopt;
    if (req->title.empty()) req->title = req->save ? "Save" : "Open";
    // Runs after the fallback so that "Open" and "Save" are translated too, and cuts again because
    // a translation can be longer than its source.
    if (translate) req->title = cut(translate(req->title), kMaxText);
    return req;
}

std::string fileDialogAnswer(std::int64_t id, const std::optional<std::string>& path) {
    return "{\"shell\":\"dialog\",\"id\":" + std::to_string(id) + ",\"path\":" +
           (path ? codec::quote(*path) : std::string("null")) + "}";
}

std::string withFilterExtension(std::string path, const std::vector<FileFilter>& filters) {
    std::vector<std::string> exts;
    for (const auto& f : filters) exts.insert(exts.end(), f.extensions.begin(), f.extensions.end());
    // With no extensions, or with "*" in one of the filters, any name is acceptable and stays as
    // typed.
    if (exts.empty() || std::find(exts.begin(), exts.end(), "*") != exts.end()) return path;
    const std::string l = lower(path);
    for (const auto& e : exts) {
        const std::string suffix = "." + lower(e);
        // Compared in lower case, so "a.KPF" matches "kpf" and is kept. The strict size test wants
        // a name before the dot: a bare ".kpf" does not match and becomes ".kpf.kpf".
        if (l.size() > suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0) return path;
    }
    // The first extension of the first filter wins, in the spelling the page gave.
    return path + "." + exts.front();
}

}  // namespace telvik::shell
