/*
 * Captures the calling thread's stack and renders it with Boost.Stacktrace.
 */
#include "platform/stack_trace.hpp"

#include <boost/stacktrace.hpp>

namespace telvik::platform {

std::string currentStackTrace() { return boost::stacktrace::to_string(boost::stacktrace::stacktrace()); }

}  // namespace telvik::platform
