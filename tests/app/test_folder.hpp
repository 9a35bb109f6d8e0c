// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace telvik::testing {

// Owns a randomly named directory under the system's temporary path for as long as the object
// lives; write and read take paths relative to it. Copying is disabled because the first copy
// destroyed would delete the folder under the other.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("telvik-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor, which
        // would end the test program.
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

    // Writes `content` at `rel`, creating folders.
    void write(const std::filesystem::path& rel, const std::string& content) const {
        std::filesystem::create_directories((path_ / rel).parent_path());
        std::ofstream f(path_ / rel, std::ios::binary | std::ios::trunc);
        f << content;
    }
    std::string read(const std::filesystem::path& rel) const {
        // A file that cannot be opened reads as an empty string.
        std::ifstream f(path_ / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path path_;
};

}  // namespace telvik::testing
