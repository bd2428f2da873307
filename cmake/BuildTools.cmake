# The programs the build itself runs, looked for before the project starts:
# without them CMake's own message names neither the program nor the
# Debian package that has it. Included before project().

function(talyx_missing_tool what package)
  message(FATAL_ERROR
    "${what} was not found: Debian package ${package}. Install it with\n"
    "  tools/install-deps\n"
    "(or sudo apt-get install ${package}), then configure again.")
endfunction()

if(CMAKE_GENERATOR STREQUAL "Ninja" AND NOT CMAKE_MAKE_PROGRAM)
  find_program(TALYX_NINJA NAMES ninja-build ninja samu)
  if(NOT TALYX_NINJA)
    talyx_missing_tool("The build tool ninja" "ninja-build")
  endif()
endif()

# The C++ compiler: the one asked for (a preset may name clang++), or any
# that CMake would pick by itself.
if(DEFINED CMAKE_CXX_COMPILER)
  find_program(TALYX_CXX_PROGRAM NAMES "${CMAKE_CXX_COMPILER}" NO_CACHE)
  if(NOT TALYX_CXX_PROGRAM)
    if(CMAKE_CXX_COMPILER MATCHES "clang")
      talyx_missing_tool("The C++ compiler ${CMAKE_CXX_COMPILER}" "clang")
    else()
      talyx_missing_tool("The C++ compiler ${CMAKE_CXX_COMPILER}" "g++")
    endif()
  endif()
elseif(NOT DEFINED ENV{CXX})
  find_program(TALYX_CXX_PROGRAM NAMES c++ g++ clang++ NO_CACHE)
  if(NOT TALYX_CXX_PROGRAM)
    talyx_missing_tool("A C++ compiler" "g++")
  endif()
endif()
