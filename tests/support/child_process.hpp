// A program the test starts as a child of its own: its whole environment, the folder it
// starts in and files for its output are the test's (its standard input is empty). The
// child's id is the system's process id.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace telvik::testing {

struct ChildOptions {
    std::vector<std::string> environment;  // "NAME=value" each: all the child sees
    std::filesystem::path folder;          // where it starts; empty: where the test runs
    std::filesystem::path out, err;        // its standard output and error; empty: the test's
    unsigned long long descriptorLimit = 0;  // Linux: it may open no more than this many; 0: no limit
};

// The child's id, or -1 when it could not be started.
long long startChild(const std::string& exe, const std::vector<std::string>& args, const ChildOptions& options);

// The exit status (on Linux 128 + the signal for a signal), or -1 when the child has not
// ended within `bound` (it is killed then).
int waitChild(long long id, std::chrono::milliseconds bound);

// Whether the child still runs.
bool childRuns(long long id);

// The test's own environment, "NAME=value" each.
std::vector<std::string> ownEnvironment();

}  // namespace telvik::testing
