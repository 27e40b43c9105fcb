# Helpers shared by every subsystem's CMakeLists.txt.

# Warnings the program's own code is held to, beyond the project-wide ones: a local that hides a
# member or an outer name has bitten too often in the long dialog and engine functions.
set(ZEV_SOURCE_WARNINGS -Wshadow)

# zev_core_module(<sub> SOURCES ... [DEPENDS zev_x ...])
# A Qt-free core library zev_<sub>; include paths are rooted at src/, so code includes
# "spectrum/spectrum_record.h".
function(zev_core_module sub)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    if(NOT ARG_SOURCES)
        # A subsystem that has no code yet still gives a library, so others can link it.
        set(_empty ${CMAKE_CURRENT_BINARY_DIR}/zev_${sub}_empty.cpp)
        file(WRITE ${_empty} "// no sources yet\n")
        set(ARG_SOURCES ${_empty})
    endif()
    add_library(zev_${sub} STATIC ${ARG_SOURCES})
    target_include_directories(zev_${sub} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zev_${sub} PUBLIC ${ARG_DEPENDS})
    target_compile_options(zev_${sub} PRIVATE ${ZEV_SOURCE_WARNINGS})
    target_compile_definitions(zev_${sub} PUBLIC ZEV_SOURCE_RESOURCES="${ZEV_SOURCE_RESOURCES}")
endfunction()

# zev_ui_module(<sub> SOURCES ... [DEPENDS ...]) : the Qt widgets of a subsystem, zev_<sub>_ui.
function(zev_ui_module sub)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    if(NOT ARG_SOURCES)
        set(_empty ${CMAKE_CURRENT_BINARY_DIR}/zev_${sub}_ui_empty.cpp)
        file(WRITE ${_empty} "// no sources yet\n")
        set(ARG_SOURCES ${_empty})
    endif()
    add_library(zev_${sub}_ui STATIC ${ARG_SOURCES})
    target_include_directories(zev_${sub}_ui PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(zev_${sub}_ui PUBLIC zev_${sub} Qt6::Widgets Qt6::Gui Qt6::Core
        ${ARG_DEPENDS})
    target_compile_options(zev_${sub}_ui PRIVATE ${ZEV_SOURCE_WARNINGS})
endfunction()

# zev_add_gtest(<name> SOURCES ... [LIBS ...] [ENV VAR=value ...]) : a GoogleTest program
# registered with CTest, one CTest test per GoogleTest case.
function(zev_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
    if(ZEV_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE zev_test_support ${ARG_LIBS} GTest::gtest GTest::gmock
        GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        ZEV_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
        ZEV_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set(_env "LC_ALL=C.UTF-8" ${ARG_ENV})
    string(REPLACE ";" "\\;" _env "${_env}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "${_env}")
endfunction()

# zev_add_qtest(<name> SOURCES ... [LIBS ...]) : a Qt Test program, run offscreen.
function(zev_add_qtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ZEV_BUILD_GUI)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE zev_test_support ${ARG_LIBS} Qt6::Test Qt6::Widgets)
    target_compile_definitions(${name} PRIVATE
        ZEV_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
        ZEV_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=disabled:;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime;QT_LOGGING_RULES=qt.multimedia*=false")
endfunction()

# zev_add_fuzzer(<name> SOURCES ... [LIBS ...]) : a libFuzzer target, built only with ZEV_FUZZ.
function(zev_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT ZEV_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY ZEV_FUZZERS ${name})
endfunction()

# zev_add_bench(<name> SOURCES ... [LIBS ...]) : a Google Benchmark program (not run by CTest).
function(zev_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(${name} PRIVATE ZEV_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data")
endfunction()
