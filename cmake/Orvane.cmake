# Shared build settings and the helper that turns one source folder into one layer library.

find_package(Threads REQUIRED)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)

add_library(orvane_options INTERFACE)
target_compile_features(orvane_options INTERFACE cxx_std_20)
target_include_directories(orvane_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(orvane_options INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(orvane_options INTERFACE Threads::Threads)
if(MSVC)
  target_compile_options(orvane_options INTERFACE /W4)
else()
  target_compile_options(orvane_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
                                                   -Wold-style-cast -Wcast-align -Woverloaded-virtual
                                                   -Wimplicit-fallthrough)
  if(ORVANE_WERROR)
    target_compile_options(orvane_options INTERFACE -Werror)
  endif()
endif()
if(WIN32)
  target_compile_definitions(orvane_options INTERFACE _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  target_link_libraries(orvane_options INTERFACE ws2_32 mswsock)
endif()

if(ORVANE_SANITIZE)
  set(_san "-fsanitize=${ORVANE_SANITIZE}" -fno-omit-frame-pointer -fno-sanitize-recover=all)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND ORVANE_SANITIZE MATCHES "undefined")
    list(APPEND _san -fno-sanitize=function)
  endif()
  add_compile_options(${_san})
  add_link_options(${_san})
  if(ORVANE_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC warns that ThreadSanitizer does not model atomic_thread_fence, which Asio's handler
    # calls use; Asio synchronises its threads with mutexes, which the sanitizer does see.
    add_compile_options(-Wno-tsan)
  endif()
endif()

# orvane_layer(NAME DIR [DEPS ...]): a static library from DIR/*.cpp and, on each system,
# DIR/posix/*.cpp or DIR/windows/*.cpp. A folder without sources yet gives an interface library.
function(orvane_layer name dir)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    file(GLOB _sys CONFIGURE_DEPENDS ${dir}/windows/*.cpp)
  else()
    file(GLOB _sys CONFIGURE_DEPENDS ${dir}/posix/*.cpp)
  endif()
  list(APPEND _src ${_sys})
  if(_src)
    add_library(${name} STATIC ${_src})
    target_link_libraries(${name} PUBLIC orvane_options ${L_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE orvane_options ${L_DEPS})
  endif()
endfunction()

# orvane_tests(NAME DIR LIBS...): one GoogleTest executable from DIR/*_test.cpp.
function(orvane_tests name dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
