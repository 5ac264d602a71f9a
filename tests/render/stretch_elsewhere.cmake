# The stretch test again, for the processors SIMDe serves otherwise than with this one's SSE2.

# SIMDe's plain C, what a processor with no vector unit SIMDe knows runs.
add_executable(render_test_stretch_portable render/test_stretch.cpp
                                            ${PROJECT_SOURCE_DIR}/platform/d3d9/stretch.cpp
                                            ${PROJECT_SOURCE_DIR}/platform/d3d9/stretch_plan.cpp)
target_compile_definitions(render_test_stretch_portable PRIVATE SIMDE_NO_NATIVE)
target_include_directories(render_test_stretch_portable PRIVATE ${PROJECT_SOURCE_DIR}/platform)
target_include_directories(render_test_stretch_portable SYSTEM PRIVATE ${FSCENE_SIMDE_INCLUDE})
target_link_libraries(render_test_stretch_portable PRIVATE GTest::gtest_main)
fscene_warnings(render_test_stretch_portable)
add_test(NAME render.stretch_portable COMMAND render_test_stretch_portable)
set_tests_properties(render.stretch_portable PROPERTIES LABELS render TIMEOUT 300)

# NEON, built for ARM64 and run under qemu where Debian's g++-aarch64-linux-gnu and qemu-user are.
find_program(FSCENE_ARM64_CXX aarch64-linux-gnu-g++)
find_program(FSCENE_QEMU_ARM64 qemu-aarch64)
set(FSCENE_GTEST_SOURCE /usr/src/googletest/googletest)
if(NOT FSCENE_ARM64_CXX OR NOT FSCENE_QEMU_ARM64 OR NOT EXISTS ${FSCENE_GTEST_SOURCE}/src)
    message(STATUS "No ARM64 cross compiler and qemu: the stretch is not tested for ARM64")
    return()
endif()

set(arm64 ${CMAKE_CURRENT_BINARY_DIR}/arm64)
# SIMDe's headers alone: the cross compiler must not see the host's other headers.
file(MAKE_DIRECTORY ${arm64}/include)
file(CREATE_LINK ${FSCENE_SIMDE_INCLUDE}/simde ${arm64}/include/simde SYMBOLIC)
set(flags -O2 -std=c++17 -pthread -isystem ${FSCENE_GTEST_SOURCE}/include)

add_custom_command(OUTPUT ${arm64}/gtest.o
    COMMAND ${FSCENE_ARM64_CXX} ${flags} -I${FSCENE_GTEST_SOURCE} -c
            ${FSCENE_GTEST_SOURCE}/src/gtest-all.cc -o ${arm64}/gtest.o
    VERBATIM)
add_custom_command(OUTPUT ${arm64}/gtest_main.o
    COMMAND ${FSCENE_ARM64_CXX} ${flags} -c ${FSCENE_GTEST_SOURCE}/src/gtest_main.cc
            -o ${arm64}/gtest_main.o
    VERBATIM)
set(sources ${PROJECT_SOURCE_DIR}/platform/d3d9/stretch.cpp
            ${PROJECT_SOURCE_DIR}/platform/d3d9/stretch_plan.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/render/test_stretch.cpp)
add_custom_command(OUTPUT ${arm64}/render_test_stretch
    COMMAND ${FSCENE_ARM64_CXX} ${flags} -Wall -Wextra -Wpedantic -Werror
            -I${PROJECT_SOURCE_DIR}/platform -isystem ${arm64}/include ${sources}
            ${arm64}/gtest.o ${arm64}/gtest_main.o -o ${arm64}/render_test_stretch
    DEPENDS ${sources} ${PROJECT_SOURCE_DIR}/platform/d3d9/stretch.h
            ${PROJECT_SOURCE_DIR}/platform/common/canvas.h ${arm64}/gtest.o ${arm64}/gtest_main.o
    VERBATIM)
add_custom_target(render_test_stretch_arm64 ALL DEPENDS ${arm64}/render_test_stretch)

add_test(NAME render.stretch_arm64
         COMMAND ${FSCENE_QEMU_ARM64} -L /usr/aarch64-linux-gnu ${arm64}/render_test_stretch)
set_tests_properties(render.stretch_arm64 PROPERTIES LABELS render TIMEOUT 300)
