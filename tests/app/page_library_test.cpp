// The page library (res/js/quorin.js) is the pages' only road to the back end: every message
// it can send must be one the main window's dispatcher handles (an unknown name gets no reply
// and the page's callback never runs), and every name the dispatcher handles must be one a
// page can send. The library's names are taken by running it under node with a recording
// bridge, calling each of its message functions.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/dispatch/dispatcher.hpp"

namespace {

constexpr const char* kListNames = R"(
const Q = require(process.argv[2]);
const sent = new Set();
const q = Q.createQuorin({ send: (name) => sent.add(name), ready() {}, on() {} }, { log() {} });
for (const fn of [...Object.keys(Q.MESSAGES), ...Object.keys(Q.COMMANDS), 'checkDriver']) q[fn]();
console.log(JSON.stringify([...sent]));
)";

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(PageLibrary, SendsExactlyTheNamesTheDispatcherHandles) {
    const std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("telvik-page-names-" + std::to_string(::getpid()) + ".cjs");
    std::ofstream(script) << kListNames;
    const std::string library = std::string(TELVIK_SOURCE_DIR) + "/resources/app/res/js/quorin.js";
    const std::string out = run("node '" + script.string() + "' '" + library + "' 2>&1");
    std::filesystem::remove(script);
    auto sent = nlohmann::json::parse(out, nullptr, false);
    ASSERT_TRUE(sent.is_array()) << "node could not list the library's messages: " << out;
    std::set<std::string> pages;
    for (const auto& n : sent) pages.insert(n.get<std::string>());
    std::set<std::string> dispatcher;
    for (std::string_view n : telvik::app::Dispatcher::names()) dispatcher.insert(std::string(n));
    for (const auto& n : pages) EXPECT_TRUE(dispatcher.count(n)) << "the pages send " << n << ", which nothing handles";
    for (const auto& n : dispatcher) EXPECT_TRUE(pages.count(n)) << n << " is handled, but no page can send it";
    EXPECT_FALSE(pages.empty());
}

}  // namespace
