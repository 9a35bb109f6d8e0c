// What each system supplies to the single instance (single_instance_linux.cpp,
// single_instance_win.cpp): the lock that marks the first start, the place it serves, and
// byte streams between a later start and the first. The hand-over itself (its framing,
// bounds and answers) is written once, in single_instance.cpp, over these.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace telvik::platform::instance {

// One connection between a later start and the first.
class Stream {
public:
    virtual ~Stream() = default;
    // All of `size` bytes, or false when the peer has gone.
    virtual bool send(const char* data, std::size_t size) = 0;
    // Exactly `size` bytes; false when the peer ends or fails, when it sends nothing for
    // `quietMs`, or when the first start is closing.
    virtual bool receive(char* data, std::size_t size, int quietMs) = 0;
};

// The first start's side. Destroying it releases the lock.
class Host {
public:
    virtual ~Host() = default;
    // The next later start of the same user; null once wake() was called or serving failed.
    virtual std::unique_ptr<Stream> accept() = 0;
    // From another thread: accept() returns null, now and from then on.
    virtual void wake() = 0;
    // Once nothing accepts any more: later starts no longer reach this place; the lock stays.
    // Called again, it does nothing.
    virtual void stopServing() = 0;
    // Where later starts connect (the socket's path, the pipe's name).
    virtual const std::filesystem::path& place() const = 0;
};

struct Claim {
    std::unique_ptr<Host> host;  // this start took the lock: it is the first
    bool taken = false;          // another start holds the lock
    std::string error;           // neither: why
};

// Takes the lock for `name` in `folder`, or learns that another start holds it.
Claim claim(const std::filesystem::path& folder, const std::string& name);

// One try of a later start to reach the first.
struct Reach {
    std::unique_ptr<Stream> stream;  // connected to the first, which runs as this user
    std::string error;               // no stream: why
    bool final = false;              // trying again is of no use (another user's, a bad name)
    bool waited = false;             // the try itself waited for the place to free
};

Reach reach(const std::filesystem::path& folder, const std::string& name);

// The text an instance name is drawn from: the data folder's path (made canonical) as the
// system compares paths.
std::string folderKey(const std::filesystem::path& canonicalFolder);

}  // namespace telvik::platform::instance
