# Compiler settings and the layout of the build tree. An installation has the same layout (bin, lib,
# share), so programs find their libraries and data relative to themselves in both.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
set(CMAKE_OPTIMIZE_DEPENDENCIES ON)

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH "$ORIGIN/../lib")
set(LUMARIS_INSTALL_ROOT lib/lumaris)

set(LUMARIS_SANITIZERS "" CACHE STRING "What to pass to -fsanitize=")
option(LUMARIS_FUZZ "Link the fuzz targets with libFuzzer" OFF)

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER
        env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
endif()

include_directories(${PROJECT_SOURCE_DIR})
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers -fno-semantic-interposition)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Entries have C names so that they can be bound by name, but only C++ calls them.
    add_compile_options(-Wno-return-type-c-linkage)
else()
    # g++ 12 reports these inside std::string and std::optional in correct code.
    add_compile_options(-Wno-restrict -Wno-maybe-uninitialized)
endif()

if(LUMARIS_SANITIZERS)
    add_compile_options(-fsanitize=${LUMARIS_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${LUMARIS_SANITIZERS})
endif()
if(LUMARIS_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
enable_testing()
include(GoogleTest)

# One PostgreSQL cluster serves the tests of a run that ask for it; this file names its directory.
set(LUMARIS_TEST_CLUSTER ${PROJECT_BINARY_DIR}/postgres-cluster)
add_test(NAME postgres.start COMMAND ${PROJECT_SOURCE_DIR}/tests/support/postgres-cluster start ${LUMARIS_TEST_CLUSTER})
add_test(NAME postgres.stop COMMAND ${PROJECT_SOURCE_DIR}/tests/support/postgres-cluster stop ${LUMARIS_TEST_CLUSTER})
set_tests_properties(postgres.start PROPERTIES FIXTURES_SETUP postgres)
set_tests_properties(postgres.stop PROPERTIES FIXTURES_CLEANUP postgres)
