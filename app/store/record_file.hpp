// One way to read and write a user-data file as a record: the bounded read (regular files
// only, a ceiling per kind of file), the lenient decode, and the atomic write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "codec/record_reader.hpp"

namespace telvik::app::store {

// The kinds of file the back end reads, each with its size ceiling.
enum class FileKind {
    Settings,     // AppConfig.json
    Profile,      // saved, imported and exported key maps
    Macro,        // library and imported macros
    Description,  // a model's config.json and ledmap.json
    ModelList,    // modellist.json
    Language,     // the back end's language files
    Checksums,    // resources/checksums.json
    Resource,     // a page or picture of the resources folder
};

std::uint64_t sizeCeiling(FileKind kind);

// Reads a file of that kind whole; empty text on success, else the failure text. A path
// with a NUL character is refused: the system would read the file its first part names.
std::string readText(const std::filesystem::path& path, FileKind kind, std::string& out);

// The record in the file; absent when it cannot be read (missing, not a regular file, too
// large, a read error) or does not decode. `why` receives the failure text when given.
template <class T>
std::optional<T> readRecord(const std::filesystem::path& path, FileKind kind, std::string* why = nullptr) {
    std::string text;
    std::string err = readText(path, kind, text);
    if (err.empty()) {
        T value{};
        auto status = driver::codec::fromJSON(text, value);
        if (status.ok()) return value;
        err = status.message();
    }
    if (why) *why = std::move(err);
    return std::nullopt;
}

// Writes the record's JSON whole through a hidden temporary file and a rename. Empty text
// on success, else the system's message (or the refusal of a path with a NUL character).
std::string writeText(const std::filesystem::path& path, const std::string& text, unsigned mode = 0644);
template <class T>
std::string writeRecord(const std::filesystem::path& path, const T& value, unsigned mode = 0644) {
    return writeText(path, driver::codec::toJSON(value), mode);
}

}  // namespace telvik::app::store
