# One function for each kind of thing that the tree builds. All take the same keywords:
#
#   SOURCES  the source files
#   LINK     libraries that the target's users need as well
#   USES     libraries that only its own sources need
#   NEEDS    programs that it starts and modules that it loads by name, to be built with it
#   ENTRIES  the list of a library's entries; "entries.txt" when that file exists
#   SERIAL   for a test: it runs alone, not beside the others
#
# A list of entries has one `extern "C"` function a line. Each is exported in upper case too, and that
# is the name by which kernel::Module binds it.

macro(_lumaris_parse)
    cmake_parse_arguments(ARG "SERIAL;ON_POSTGRES;ALSO_ON_POSTGRES" "ENTRIES;TIMEOUT" "SOURCES;LINK;USES;NEEDS" ${ARGN})
endmacro()

macro(_lumaris_connect target)
    target_link_libraries(${target} PUBLIC ${ARG_LINK} PRIVATE ${ARG_USES})
    if(ARG_NEEDS)
        add_dependencies(${target} ${ARG_NEEDS})
    endif()
    get_target_property(kind ${target} TYPE)
    if(LUMARIS_SANITIZERS AND kind STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/sanitizer_defaults.cpp)
    endif()
endmacro()

# What is defined in a directory named "tests" is built like the real thing, but not installed.
function(_lumaris_install target directory)
    file(RELATIVE_PATH here ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    get_target_property(sources ${target} SOURCES)
    if(NOT "/${here}/" MATCHES "/tests/" AND NOT sources MATCHES "^tests/")
        install(TARGETS ${target} DESTINATION ${LUMARIS_INSTALL_ROOT}/${directory})
    endif()
endfunction()

function(_lumaris_export target list only_entries)
    if(NOT list)
        set(list entries.txt)
    endif()
    cmake_path(ABSOLUTE_PATH list)
    set(entries "")
    if(EXISTS ${list})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
        file(STRINGS ${list} entries REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
    endif()

    set(script "/* Made from the list of entries. */\n")
    set(exported "")
    foreach(entry IN LISTS entries)
        string(TOUPPER ${entry} upper)
        string(APPEND script "EXTERN(${entry});\n")
        if(NOT upper STREQUAL entry)
            string(APPEND script "${upper} = ${entry};\n")
        endif()
        string(APPEND exported "${upper}; ")
    endforeach()
    if(only_entries)
        string(APPEND script "VERSION { { global: ${exported}local: *; }; }\n")
    endif()

    set(script_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.ld)
    file(CONFIGURE OUTPUT ${script_file} CONTENT "${script}")
    target_link_options(${target} PRIVATE ${script_file} LINKER:-Bsymbolic-functions)
    set_target_properties(${target} PROPERTIES PREFIX "" LINK_DEPENDS ${script_file})
    _lumaris_install(${target} lib)
endfunction()

# lib/NAME.so, to be linked, loaded by name, or both.
function(lumaris_library name)
    _lumaris_parse(${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    _lumaris_connect(${name})
    _lumaris_export(${name} "${ARG_ENTRIES}" OFF)
endfunction()

# lib/NAME.so, only ever loaded by name. It exports nothing but its entries, so several modules can
# have the same ones. Tests and fuzz targets reach its insides by linking NAME-code.
function(lumaris_module name)
    _lumaris_parse(${ARGN})
    add_library(${name}-code STATIC ${ARG_SOURCES})
    _lumaris_connect(${name}-code)
    add_library(${name} MODULE $<TARGET_OBJECTS:${name}-code>)
    target_link_libraries(${name} PRIVATE ${ARG_LINK} ${ARG_USES})
    _lumaris_export(${name} "${ARG_ENTRIES}" ON)
endfunction()

# Code that several deliverables compile in. Each gets a private copy, with its own static data.
function(lumaris_static name)
    _lumaris_parse(${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden)
    _lumaris_connect(${name})
endfunction()

# bin/NAME
function(lumaris_program name)
    _lumaris_parse(${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    _lumaris_connect(${name})
    _lumaris_install(${name} bin)
endfunction()

# share/FILE for each file: command files, message files and the like. See kernel::dataDirectory().
function(lumaris_data)
    foreach(file IN LISTS ARGN)
        cmake_path(GET file FILENAME name)
        configure_file(${file} ${PROJECT_BINARY_DIR}/share/${name} COPYONLY)
        install(FILES ${file} DESTINATION ${LUMARIS_INSTALL_ROOT}/share)
    endforeach()
endfunction()

# tests/NAME_test, target NAME_test. Test code is not optimised, which halves the time to compile it.
function(lumaris_test name)
    _lumaris_parse(${ARGN})
    add_executable(${name}_test ${ARG_SOURCES})
    _lumaris_connect(${name}_test)
    target_link_libraries(${name}_test PRIVATE lumaris-test-main)
    target_compile_options(${name}_test PRIVATE -O0)
    set_target_properties(${name}_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    # A test that drives a real screen runs alone, since a loaded machine delays the host's focus changes.
    set(serial FALSE)
    if(ARG_SERIAL)
        set(serial TRUE)
    endif()
    # Seconds a test may take; a suite that walks kills through whole programs asks for more.
    set(timeout 300)
    if(ARG_TIMEOUT)
        set(timeout ${ARG_TIMEOUT})
    endif()
    # A test of the PostgreSQL engine itself needs the run's cluster.
    set(cluster)
    if(ARG_ON_POSTGRES)
        set(cluster ENVIRONMENT LUMARIS_TEST_POSTGRES=${LUMARIS_TEST_CLUSTER} FIXTURES_REQUIRED postgres)
    endif()
    gtest_discover_tests(${name}_test TEST_PREFIX ${name}. NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${timeout} RUN_SERIAL ${serial} ${cluster})
    # The same tests once more, with the folder database on the run's PostgreSQL cluster.
    if(ARG_ALSO_ON_POSTGRES)
        gtest_discover_tests(${name}_test TEST_PREFIX ${name}_pg. NO_PRETTY_VALUES
            DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${timeout} RUN_SERIAL ${serial}
            ENVIRONMENT LUMARIS_TEST_POSTGRES=${LUMARIS_TEST_CLUSTER} FIXTURES_REQUIRED postgres)
    endif()
endfunction()

# fuzzers/NAME_fuzz, target NAME_fuzz. Without libFuzzer it replays the inputs in fuzz/corpus/NAME, as
# a test.
function(lumaris_fuzzer name)
    _lumaris_parse(${ARGN})
    add_executable(${name}_fuzz ${ARG_SOURCES})
    _lumaris_connect(${name}_fuzz)
    target_link_libraries(${name}_fuzz PRIVATE lumaris-fuzz-main)
    set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
    add_dependencies(fuzzers ${name}_fuzz)
    if(NOT LUMARIS_FUZZ)
        add_test(NAME fuzz.${name} COMMAND ${name}_fuzz ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    endif()
endfunction()

# Adds measurements to bin/lumaris-bench. The target NAME_bench (tests/NAME_bench) holds these alone.
function(lumaris_bench name)
    _lumaris_parse(${ARGN})
    add_library(${name}-pairs OBJECT ${ARG_SOURCES})
    _lumaris_connect(${name}-pairs)
    target_link_libraries(${name}-pairs PUBLIC lumaris-bench-main)
    target_link_libraries(lumaris-bench PRIVATE ${name}-pairs)
    add_executable(${name}_bench EXCLUDE_FROM_ALL)
    target_link_libraries(${name}_bench PRIVATE ${name}-pairs)
    set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    if(ARG_NEEDS)
        add_dependencies(${name}_bench ${ARG_NEEDS})
    endif()
endfunction()
