# The Windows cross build's libraries, all from Debian packages (scripts/setup_windows.sh):
# header-only where the library allows it (Boost.Asio and Beast, fmt, nlohmann/json, read from
# the build machine's Debian headers), zlib from MinGW's own package, GoogleTest from its
# source package, and simdjson, hidapi (its Windows back end) and kissfft compiled here from
# the unpacked Debian source packages. The same target names as on Linux, so the layers link
# alike.
set(TELVIK_WINDOWS_DEPS_DIR "${CMAKE_SOURCE_DIR}/build/windows-deps" CACHE PATH
    "The unpacked Debian source packages (scripts/setup.sh windows)")
set(_src ${TELVIK_WINDOWS_DEPS_DIR}/src)
foreach(pkg simdjson hidapi kissfft)
  if(NOT EXISTS ${_src}/${pkg}.unpacked)
    message(FATAL_ERROR "The source of ${pkg} is missing from ${_src}: run scripts/setup.sh windows")
  endif()
endforeach()

find_package(Threads REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# The header-only libraries come from the build machine's include folder; only their own
# folders are offered to the compiler (through links in the build folder), never the
# machine's C library headers.
find_path(TELVIK_HOST_BOOST_INCLUDE boost/version.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(TELVIK_HOST_FMT_INCLUDE fmt/format-inl.h NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(TELVIK_HOST_JSON_INCLUDE nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(_headers ${CMAKE_BINARY_DIR}/deps/include)
file(MAKE_DIRECTORY ${_headers})
foreach(pair "boost|${TELVIK_HOST_BOOST_INCLUDE}" "fmt|${TELVIK_HOST_FMT_INCLUDE}" "nlohmann|${TELVIK_HOST_JSON_INCLUDE}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 dir)
  if(NOT EXISTS ${_headers}/${name})
    file(CREATE_LINK ${dir}/${name} ${_headers}/${name} SYMBOLIC)
  endif()
endforeach()

add_library(Boost::boost INTERFACE IMPORTED GLOBAL)
target_include_directories(Boost::boost SYSTEM INTERFACE ${_headers})
# Asio's sockets are Winsock's; Windows 10 is the oldest system the program supports.
target_compile_definitions(Boost::boost INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(Boost::boost INTERFACE ws2_32 mswsock)
# The crash report's stack is written with the system's own unwinder (stack_trace_win.cpp).
add_library(Boost::stacktrace_backtrace INTERFACE IMPORTED GLOBAL)

add_library(fmt::fmt INTERFACE IMPORTED GLOBAL)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${_headers})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_headers})

# simdjson's own single-file build.
add_library(telvik_dep_simdjson STATIC ${_src}/simdjson/singleheader/simdjson.cpp)
target_include_directories(telvik_dep_simdjson SYSTEM PUBLIC ${_src}/simdjson/singleheader)
target_compile_options(telvik_dep_simdjson PRIVATE -w)
add_library(simdjson::simdjson ALIAS telvik_dep_simdjson)

# hidapi's Windows back end (it loads hid.dll itself).
add_library(telvik_dep_hidapi STATIC ${_src}/hidapi/windows/hid.c)
target_include_directories(telvik_dep_hidapi SYSTEM PUBLIC ${_src}/hidapi ${_src}/hidapi/hidapi ${_src}/hidapi/windows)
target_compile_options(telvik_dep_hidapi PRIVATE -w)
target_compile_definitions(telvik_dep_hidapi PRIVATE _WIN32_WINNT=0x0A00)
add_library(PkgConfig::HIDAPI ALIAS telvik_dep_hidapi)

# kissfft in double precision, the precision the spectrum works in.
add_library(telvik_dep_kissfft STATIC ${_src}/kissfft/kiss_fft.c ${_src}/kissfft/kiss_fftr.c)
target_include_directories(telvik_dep_kissfft SYSTEM PUBLIC ${_src}/kissfft)
target_compile_definitions(telvik_dep_kissfft PUBLIC kiss_fft_scalar=double)
target_compile_options(telvik_dep_kissfft PRIVATE -w)
set_target_properties(telvik_dep_kissfft PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(PkgConfig::KISSFFT ALIAS telvik_dep_kissfft)

if(TELVIK_BUILD_TESTS)
  find_path(TELVIK_GOOGLETEST_SOURCE googletest/CMakeLists.txt PATHS /usr/src/googletest NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TELVIK_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL)
  # Its own CMake file names the targets GTest::gtest, GTest::gmock and GTest::gtest_main.
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
  endforeach()
endif()
