# SPDX-License-Identifier: GPL-3.0-or-later
# The beacon's package built on another machine than it runs on (arm64 for a
# Raspberry Pi, cmake/aarch64-linux-gnu.cmake). Included before CPack.
#
# cpack would take the build machine's architecture, and dpkg-shlibdeps finds
# only the cross toolchain's packages (libc6-arm64-cross ...), whose names no
# Pi knows. The program links glibc, libstdc++ and libgcc_s; it needs at
# least the glibc and the libstdc++ it was linked against.
string(REPLACE aarch64 arm64 CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
find_file(BRIVANO_TARGET_FEATURES_H features.h PATH_SUFFIXES include REQUIRED)
file(STRINGS ${BRIVANO_TARGET_FEATURES_H} glibc_lines REGEX "^#define[ \t]+__GLIBC(_MINOR)?__[ \t]+[0-9]+")
string(REGEX REPLACE ".*__GLIBC__[ \t]+([0-9]+).*__GLIBC_MINOR__[ \t]+([0-9]+).*" "\\1.\\2"
       BRIVANO_TARGET_GLIBC "${glibc_lines}")
if(NOT BRIVANO_TARGET_GLIBC MATCHES "^[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "no glibc version in ${BRIVANO_TARGET_FEATURES_H}")
endif()
string(REGEX MATCH "^[0-9]+" gcc_major ${CMAKE_CXX_COMPILER_VERSION})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= ${BRIVANO_TARGET_GLIBC}), libgcc-s1 (>= 3.0), libstdc++6 (>= ${gcc_major})")

if(BRIVANO_TESTS)
  # The package as it reaches the Pi: its fields, its files, lintian, and its
  # program run under the build's emulator.
  string(REPLACE ";" " " cross_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  add_test(NAME beacon_package_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/beacon_cross_package.sh
                   ${PROJECT_BINARY_DIR} ${PROJECT_VERSION} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  set_tests_properties(beacon_package_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE} PROPERTIES
    ENVIRONMENT "BRIVANO_EMULATOR=${cross_emulator}" LABELS package TIMEOUT 300)
endif()
