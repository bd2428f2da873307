# The libraries the build needs, each checked before anything is compiled.
# A missing one stops the configure step with the Debian package that
# provides it; tools/install-deps installs them all.

include(CheckCXXSourceCompiles)

set(TALYX_MISSING_PACKAGES)
set(TALYX_MISSING_TEXT)
# Records that WHAT was not found and that PACKAGE provides it.
macro(talyx_require found what package)
  if(NOT ${found})
    list(APPEND TALYX_MISSING_PACKAGES ${package})
    string(APPEND TALYX_MISSING_TEXT "  ${what}: Debian package ${package}\n")
  endif()
endmacro()

# The terminal display and keyboard: ncurses with wide characters.
set(CURSES_NEED_NCURSES TRUE)
set(CURSES_NEED_WIDE TRUE)
find_package(Curses QUIET)
talyx_require(CURSES_FOUND "ncursesw (ncursesw/ncurses.h, libncursesw)" libncurses-dev)

# The application compiler reads its sources with toml++ (header-only).
find_path(TALYX_TOMLPLUSPLUS_INCLUDE_DIR toml++/toml.h)
talyx_require(TALYX_TOMLPLUSPLUS_INCLUDE_DIR "toml++ (toml++/toml.h)" libtomlplusplus-dev)

# The graphs are written as PNG pictures with libpng.
find_package(PNG QUIET)
talyx_require(PNG_FOUND "libpng (png.h, libpng16)" libpng-dev)

# The tests: GoogleTest, and GoogleMock beside it.
find_package(GTest QUIET)  # its config file, or the libraries alone
if(TARGET GTest::gtest)
  set(TALYX_GTEST_FOUND TRUE)
endif()
if(TARGET GTest::gmock)
  set(TALYX_GMOCK_FOUND TRUE)
endif()
talyx_require(TALYX_GTEST_FOUND "GoogleTest (GTestConfig.cmake, libgtest)" libgtest-dev)
talyx_require(TALYX_GMOCK_FOUND "GoogleMock (GMockTargets.cmake, libgmock)" libgmock-dev)

if(TALYX_BENCH)
  find_package(benchmark CONFIG QUIET)
  talyx_require(benchmark_FOUND "Google Benchmark (benchmarkConfig.cmake), for TALYX_BENCH" libbenchmark-dev)
  # The LZW benchmark measures zlib beside the engine's coder.
  find_package(ZLIB QUIET)
  talyx_require(ZLIB_FOUND "zlib (zlib.h, libz), for TALYX_BENCH" zlib1g-dev)
endif()

# The fuzz targets link clang's libFuzzer and sanitizer runtimes.
if(TALYX_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_REQUIRED_FLAGS "-fsanitize=fuzzer,address,undefined")
  set(CMAKE_REQUIRED_LINK_OPTIONS "-fsanitize=fuzzer,address,undefined")
  check_cxx_source_compiles(
    "#include <cstddef>
     #include <cstdint>
     extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }"
    TALYX_LIBFUZZER_LINKS)
  unset(CMAKE_REQUIRED_FLAGS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  string(REGEX MATCH "^[0-9]+" _clang_major "${CMAKE_CXX_COMPILER_VERSION}")
  talyx_require(TALYX_LIBFUZZER_LINKS "clang's libFuzzer and sanitizer runtimes" libclang-rt-${_clang_major}-dev)
  if(NOT TALYX_LIBFUZZER_LINKS)
    unset(TALYX_LIBFUZZER_LINKS CACHE)  # tried again once the package is there
  endif()
endif()

if(TALYX_MISSING_PACKAGES)
  list(REMOVE_DUPLICATES TALYX_MISSING_PACKAGES)
  list(JOIN TALYX_MISSING_PACKAGES " " _packages)
  message(FATAL_ERROR
    "Some libraries the build needs were not found:\n${TALYX_MISSING_TEXT}"
    "Install them with\n"
    "  tools/install-deps\n"
    "(or sudo apt-get install ${_packages}), then configure again.")
endif()
