#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace telvik::testing {

long long startChild(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options) {
    std::vector<std::string> argStore = args, env = options.environment;
    argStore.insert(argStore.begin(), exe);
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (options.descriptorLimit != 0) {
        // posix_spawn cannot set a limit: the child sets it before it becomes the program.
        pid_t pid = ::fork();
        if (pid == 0) {
            rlimit lim{options.descriptorLimit, options.descriptorLimit};
            int in = ::open("/dev/null", O_RDONLY);
            if (in > 0) ::dup2(in, 0), ::close(in);
            if (!options.out.empty()) ::dup2(::open(options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            if (!options.err.empty()) ::dup2(::open(options.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            if (::setrlimit(RLIMIT_NOFILE, &lim) == 0 && (options.folder.empty() || ::chdir(options.folder.c_str()) == 0))
                ::execve(exe.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&fa, options.folder.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (!options.out.empty())
        posix_spawn_file_actions_addopen(&fa, 1, options.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!options.err.empty())
        posix_spawn_file_actions_addopen(&fa, 2, options.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int waitChild(long long id, std::chrono::milliseconds bound) {
    if (id <= 0) return -1;
    const pid_t pid = static_cast<pid_t>(id);
    const auto end = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

bool childRuns(long long id) { return id > 0 && ::waitpid(static_cast<pid_t>(id), nullptr, WNOHANG) == 0; }

std::vector<std::string> ownEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return env;
}

}  // namespace telvik::testing
