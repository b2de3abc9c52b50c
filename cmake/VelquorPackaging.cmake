# What the Debian packages hold, and how cpack -G DEB builds them from an install:
#   velquor        Velquor in /opt/velquor/bin, the schema and a sample Velquor.ini in
#                  /usr/share/velquor
#   velquor-panel  Velquorpanel beside it (Qt 6), in its own package so that a server needs no Qt
# Configure with -DCMAKE_INSTALL_PREFIX=/opt/velquor (and -DBUILD_TESTING=OFF) for a package.
# The packages have no maintainer scripts: nothing starts, enables or removes the service, and
# the settings and the log beside the programs are no files of the package, so they stay.

set(VELQUOR_SHARE_DIR /usr/share/velquor CACHE PATH "Where the schema and the sample settings go")
set(VELQUOR_DOC_DIR /usr/share/doc CACHE PATH "Where each package's copyright file goes")

# Files only the packages carry: a plain cmake --install puts the programs alone into the prefix.
install(FILES schema/tmp_integracao.sql schema/tavun_user.sql packaging/Velquor.ini
        DESTINATION ${VELQUOR_SHARE_DIR} COMPONENT service EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME velquor)
set(CPACK_PACKAGE_VENDOR "Velquor")
set(CPACK_PACKAGE_VERSION 2.1.0)
set(VELQUOR_MAINTAINER "Velquor developers <velquor@example.com>" CACHE STRING "Maintainer of the Debian packages")
set(CPACK_PACKAGE_CONTACT "${VELQUOR_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# Depends worked out by dpkg-shlibdeps from what the binaries link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Both programs dlopen the Firebird client, which dpkg-shlibdeps cannot see: its dependency is
# the shlibs entry of the package that holds that library on the build machine, so it follows
# the distribution the package is built on. The Oracle client (libclntsh.so) is Oracle's Instant
# Client, which no Debian package provides: the administrator installs it.
set(VELQUOR_FIREBIRD_CLIENT_SONAME libfbclient.so.2)
find_file(VELQUOR_FIREBIRD_CLIENT ${VELQUOR_FIREBIRD_CLIENT_SONAME}
          PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib NO_DEFAULT_PATH)
set(VELQUOR_FIREBIRD_CLIENT_DEPENDS "")
if(VELQUOR_FIREBIRD_CLIENT)
  execute_process(COMMAND dpkg-query -S ${VELQUOR_FIREBIRD_CLIENT}
                  OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX REPLACE ":.*" "" owner "${owner}")
  if(owner)
    execute_process(COMMAND dpkg-query --control-show ${owner} shlibs
                    OUTPUT_VARIABLE shlibs ERROR_QUIET)
    # "libfbclient 2 libfbclient2 (>= 3.0.11~)": library name, major version, dependency.
    string(REGEX MATCH "libfbclient 2 ([^\n]+)" line "${shlibs}")
    set(VELQUOR_FIREBIRD_CLIENT_DEPENDS "${CMAKE_MATCH_1}")
  endif()
endif()
if(NOT VELQUOR_FIREBIRD_CLIENT_DEPENDS)
  message(STATUS "No Debian package holds ${VELQUOR_FIREBIRD_CLIENT_SONAME}: packages will lack that dependency")
endif()

set(CPACK_COMPONENTS_ALL service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME velquor)
set(CPACK_DEBIAN_SERVICE_PACKAGE_DEPENDS "${VELQUOR_FIREBIRD_CLIENT_DEPENDS}")
set(CPACK_COMPONENT_SERVICE_DESCRIPTION
    "Oracle to Firebird integration service\nVelquor moves the pending rows of an Oracle interface table into the Firebird\ntable TMP_INTEGRACAO, one pass every few minutes, as a systemd service\n(Velquor /INSTALL sets it up). It needs Oracle Instant Client (libclntsh.so).")
if(TARGET Velquorpanel)
  list(APPEND CPACK_COMPONENTS_ALL panel)
  set(CPACK_DEBIAN_PANEL_PACKAGE_NAME velquor-panel)
  set(CPACK_DEBIAN_PANEL_PACKAGE_DEPENDS "velquor (= ${CPACK_PACKAGE_VERSION})")
  set(CPACK_COMPONENT_PANEL_DESCRIPTION
      "configuration window of the Velquor integration service\nVelquorpanel edits the settings of the Velquor service, tests its Oracle and\nFirebird connections and previews an Oracle query.")
endif()

# Each package carries its copyright, changelog and lintian overrides.
# A native package: its changelog is changelog.gz, compressed without a timestamp.
file(READ packaging/changelog changelog)
string(REPLACE "@VERSION@" "${CPACK_PACKAGE_VERSION}" changelog "${changelog}")
string(REPLACE "@MAINTAINER@" "${VELQUOR_MAINTAINER}" changelog "${changelog}")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/changelog "${changelog}")
execute_process(COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/changelog COMMAND_ERROR_IS_FATAL ANY)
function(velquor_package_documents component package)
  install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${VELQUOR_DOC_DIR}/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  install(FILES packaging/lintian-overrides DESTINATION /usr/share/lintian/overrides
          RENAME ${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endfunction()
velquor_package_documents(service velquor)
if(TARGET Velquorpanel)
  velquor_package_documents(panel velquor-panel)
endif()

include(CPack)
