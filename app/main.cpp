// Process entry of TELVIK.
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/app_config.hpp"
#include "app/options.hpp"
#include "app/panic.hpp"
#include "app/version.hpp"
#include "platform/data_folder.hpp"

using namespace telvik;

namespace {

// -l: write the settings file with this language and the other defaults, then exit.
int writeLanguage(const std::string& language) {
    auto folder = platform::dataFolder();
    if (!folder) return 0;
    app::AppConfig config = app::loadDefaultAppConfig();
    config.Language = language;
    std::string err = app::writeAppConfigFile(*folder, config);
    if (!err.empty()) std::fprintf(stderr, "writing settings failed: %s\n", err.c_str());
    return 0;
}

// -u: delete the data folder with everything in it.
int uninstall() {
    auto folder = platform::dataFolder();
    if (!folder) return 0;
    std::error_code ec;
    std::filesystem::remove_all(*folder, ec);
    if (ec) std::fprintf(stderr, "removing the data folder failed: %s\n", ec.message().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    app::installPanicHandlers();
    auto parsed = app::parseOptions(argc, argv, std::cerr);
    if (parsed.exitStatus) return *parsed.exitStatus;
    const app::Options& opts = parsed.options;
    if (!opts.language.empty()) return writeLanguage(opts.language);
    if (opts.uninstall) return uninstall();

    std::fprintf(stderr, "Software Version: %s\n", app::Version().c_str());
    std::fprintf(stderr, "Running app built at %s\n", app::BuiltAt().c_str());
    return 0;
}
