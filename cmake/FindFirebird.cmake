# Finds the Firebird client API header (firebird/Interface.h, Debian's firebird-dev) and gives
# the target Firebird::Headers. The programs load the client library itself at run time, so
# nothing links against it.
find_path(Firebird_INCLUDE_DIR NAMES firebird/Interface.h DOC "Folder holding firebird/Interface.h")

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Firebird REQUIRED_VARS Firebird_INCLUDE_DIR)

if(Firebird_FOUND AND NOT TARGET Firebird::Headers)
  add_library(Firebird::Headers INTERFACE IMPORTED)
  set_target_properties(Firebird::Headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${Firebird_INCLUDE_DIR}")
endif()
mark_as_advanced(Firebird_INCLUDE_DIR)
