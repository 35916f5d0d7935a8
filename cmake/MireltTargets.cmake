# How the project's targets are made: warning flags, include folders per layer, tests.

# Our own code builds with every warning as an error; every target, tests included.
function(mirelt_target target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC 12 at -O3 reports std::string concatenation as overlapping memcpy (GCC bug 105329).
        target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
endfunction()

# Sources include headers by their folder ("mapdata/state.h"). Each target makes only its
# own folder visible that way, to itself and to the targets that link it, through a link
# in the build tree; a header of a layer the target does not link is not found, so a layer
# violation fails the build.
function(mirelt_headers target folder)
    string(MAKE_C_IDENTIFIER ${folder} root_name)
    set(root ${CMAKE_BINARY_DIR}/include/${root_name})
    set(link ${root}/${folder})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()

# mirelt_library(NAME FOLDER [QT] SOURCES... [PUBLIC LIBS...] [PRIVATE LIBS...]): a static
# library of one layer folder. PUBLIC: the libraries its own headers include, which its
# users see too; PRIVATE: those only its sources use, whose headers its users do not see
# (so a layer reaches only what it links itself). QT runs moc on it; only Qt targets get
# AUTOMOC.
function(mirelt_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "QT" "FOLDER" "SOURCES;PUBLIC;PRIVATE")
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "mirelt_library(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
    endif()
    add_library(${name} STATIC ${arg_SOURCES})
    target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
    if(arg_QT)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
    mirelt_headers(${name} ${arg_FOLDER})
    mirelt_target(${name})
endfunction()

# mirelt_test(NAME [QT_MAIN] SOURCES... LINKS...): one GoogleTest executable. Its own
# folder's headers are visible to it as "tests/<folder>/x.h"; it links the test support
# library and either the plain main or, with QT_MAIN, the one that makes a QApplication;
# both keep the tests off the machine's system bus.
# Its tests run on the offscreen platform.
function(mirelt_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "QT_MAIN" "" "SOURCES;LINKS")
    add_executable(${name} ${arg_SOURCES})
    if(arg_QT_MAIN)
        target_link_libraries(${name} PRIVATE mirelt_test_support_qt)
    else()
        target_link_libraries(${name} PRIVATE mirelt_test_main)
    endif()
    target_link_libraries(${name} PRIVATE mirelt_test_support GTest::gtest ${arg_LINKS})
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    mirelt_headers(${name} ${folder})
    mirelt_target(${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
