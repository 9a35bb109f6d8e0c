#include "platform/process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace telvik::platform {

std::optional<std::string> findExecutable(const std::string& name) {
    // A name with a slash is refused, so spawnDetached() reports a program given by its path as
    // not found.
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // Empty elements are skipped, not taken as the current folder: "/a:" tries /a, then the empty
    // rest at start 3, and ends at 4.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            std::string full = dir + "/" + name;
            struct stat st {};
            if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(full.c_str(), X_OK) == 0)
                return full;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return "no program";
    auto program = findExecutable(argv[0]);
    if (!program) return argv[0] + ": not found";
    // Everything the children use is made before the fork: after it, in a program with
    // threads, they call only what is safe in a signal handler.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int report[2];  // the program's exec failure, if any; closed by a successful exec
    if (::pipe2(report, O_CLOEXEC) != 0) return argv[0] + ": " + std::strerror(errno);

    // A child that starts the program and ends at once: the program is then the init
    // process's to reap, and the child is reaped here, so no thread waits for the program.
    const pid_t child = ::fork();
    if (child < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return argv[0] + ": " + std::strerror(e);
    }
    if (child == 0) {
        ::close(report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        // The program starts with no blocked signals and default handlers, whatever this
        // process blocks or handles, and with standard input and output on /dev/null.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        if (in >= 0) ::dup2(in, 0);
        if (out >= 0) ::dup2(out, 1);
        ::execve(program->c_str(), args.data(), environ);
        const int e = errno;
        (void)!::write(report[1], &e, sizeof e);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t n;
    while ((n = ::read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof execError)) return argv[0] + ": " + std::strerror(execError);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return argv[0] + ": the program could not be started";
    return {};
}

std::string openWithDefaultProgram(const std::filesystem::path& file) {
    return spawnDetached({"xdg-open", file.string()});
}

}  // namespace telvik::platform
