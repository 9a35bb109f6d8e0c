// The local endpoint on Windows: a loopback port announced with a per-start secret; only a
// client that sends the secret first is served.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/line_reader.hpp"
#include "platform/local_server.hpp"
#include "tests/app/test_folder.hpp"

namespace telvik::platform {
namespace {

struct Address {
    // Stays 0 when the address file is missing or not in the expected form, which the test checks
    // before it uses the secret.
    unsigned short port = 0;
    std::string secret;
};

Address readAddress(const std::filesystem::path& file) {
    // Binary, so that a line ending in \r\n is not turned into \n and then taken for the right
    // one.
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    Address a;
    // regex_match needs the whole text to fit: a second line, a missing newline or a secret of
    // another length leaves the address empty.
    if (std::regex_match(text, m, std::regex("telvik-test 127\\.0\\.0\\.1 ([0-9]+) ([0-9a-f]{32})\n"))) {
        a.port = static_cast<unsigned short>(std::stoi(m[1]));
        a.secret = m[2];
    }
    return a;
}

// Connects to the port without the endpoint's client, sends `text` and reads until the end.
std::string rawExchange(unsigned short port, const std::string& text) {
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    std::string got;
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ::send(s, text.data(), static_cast<int>(text.size()), 0);
        ::shutdown(s, SD_SEND);
        char buf[256];
        // Ends at 0, when the server closes, and at a negative result, when the connection is
        // reset. The sending side was shut down before, so a server that reads to the end of its
        // input does not wait for more.
        for (int n; (n = ::recv(s, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    }
    ::closesocket(s);
    return got;
}

TEST(LocalEndpointWindows, OnlyAClientThatSendsTheSecretFirstIsServed) {
    testing::TempFolder folder;
    const auto file = folder.path() / "endpoint";
    LocalServer server;
    ASSERT_EQ(server.start({file, "telvik-test", 4, LocalServer::WhenFull::Wait,
                            [](LocalConnection& c) {
                                // The answers expected below hold no "got" line for the secret: it
                                // is consumed before this function sees the connection.
                                LineReader lines(c, 1024);
                                for (std::string line; lines.next(line) == LineReader::Result::Line;)
                                    c.sendAll("got " + line + "\n");
                            }}),
              "");
    // Read as soon as start() has returned, so the file must be complete by then.
    const Address a = readAddress(file);
    ASSERT_NE(a.port, 0) << "the address file is one line: the tag, the loopback address, the port, the secret";
    // Differs from the secret in its first character, whatever that is: a secret starting with 0
    // gets 32 ones, any other gets 32 zeros.
    const std::string wrong(32, a.secret[0] == '0' ? '1' : '0');
    // The secret must be the whole first line, though it may end in \r\n. One character more or
    // less, another line before it or an overlong line gets no answer, even when the right secret
    // follows.
    const struct {
        std::string sent, answer;
    } cases[] = {
        {a.secret + "\nping\n", "got ping\n"},
        {a.secret + "\r\nping\n", "got ping\n"},
        {wrong + "\nping\n", ""},
        {"ping\n" + a.secret + "\nping\n", ""},
        {a.secret + "0\nping\n", ""},
        {a.secret.substr(0, 31) + "\nping\n", ""},
        {std::string(4096, 'x') + "\nping\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(rawExchange(a.port, c.sent), c.answer) << c.sent.substr(0, 40);

    // Each start has its own secret, and the file goes with the endpoint.
    server.stop();
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_EQ(server.start({file, "telvik-test", 4, LocalServer::WhenFull::Wait, [](LocalConnection&) {}}), "");
    const Address b = readAddress(file);
    // A secret kept from the earlier start would still match the address the first clients read.
    EXPECT_NE(b.secret, a.secret);
    EXPECT_EQ(rawExchange(b.port, a.secret + "\nping\n"), "") << "the old secret opens nothing";
}

TEST(LocalEndpointWindows, AFolderWhereTheAddressFileBelongsIsRefused) {
    testing::TempFolder folder;
    std::filesystem::create_directories(folder.path() / "endpoint");
    LocalServer server;
    // The path is taken by a folder, so the address cannot be written there, and start() must
    // return a reason instead of the empty string that means success.
    EXPECT_NE(server.start({folder.path() / "endpoint", "telvik-test", 4, LocalServer::WhenFull::Wait,
                            [](LocalConnection&) {}}),
              "");
    std::string error;
    EXPECT_FALSE(connectLocal(folder.path() / "endpoint", "telvik-test", error));
}

}  // namespace
}  // namespace telvik::platform
