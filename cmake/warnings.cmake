# One warning set for every target of the project, applied through tarnel_warnings().
add_library(tarnel_warnings INTERFACE)
target_compile_options(tarnel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough)
# g++ 12 reports std::variant destructors of moved-from strings as freeing "unallocated objects" (a known
# false positive of its inliner); clang and later g++ releases do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tarnel_warnings INTERFACE -Wno-free-nonheap-object)
endif()
if(TARNEL_WERROR)
  target_compile_options(tarnel_warnings INTERFACE -Werror)
endif()

# Adds a GoogleTest executable made of the given sources and registers its tests with CTest.
function(tarnel_add_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tarnel_warnings GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
