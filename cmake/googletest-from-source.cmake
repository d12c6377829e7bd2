# GoogleTest built from Debian's source package (googletest, in
# /usr/src/googletest) with the project's own compiler: the cross-build has
# no GoogleTest for its target, and a library built by another compiler would
# not link. Gives the same targets as find_package(GTest).
set(VARNHOLT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
if(NOT EXISTS ${VARNHOLT_GTEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${VARNHOLT_GTEST_SOURCE} (Debian package googletest)")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${VARNHOLT_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

foreach(library gtest gtest_main)
  if(NOT TARGET GTest::${library})  # GoogleTest 1.11 and later make these itself
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
