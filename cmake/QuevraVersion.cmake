# The version lives in project() alone; everything that shows it is generated
# from there: a header for the commands' --version, a version resource for each
# Windows executable, and a one-line file for tools/package.

foreach(part MAJOR MINOR PATCH)
  if(PROJECT_VERSION_${part} STREQUAL "")
    set(PROJECT_VERSION_${part} 0)
  endif()
endforeach()

# The copyright line of the licence, so the resources cannot disagree with it.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE QUEVRA_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT QUEVRA_COPYRIGHT)
  message(FATAL_ERROR "LICENSE has no line beginning \"Copyright \"")
endif()

set(quevra_generated ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${quevra_generated}/quevra_version.h @ONLY)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/quevra-version.txt CONTENT "@PROJECT_VERSION@\n" @ONLY)

# #include "quevra_version.h" for QUEVRA_VERSION.
add_library(quevra_version INTERFACE)
target_include_directories(quevra_version INTERFACE ${quevra_generated})

# quevra_version_resource(TARGET DESCRIPTION text DESCRIPTION_JA text [RC file.rc])
# Gives a Windows executable its VERSIONINFO: a Japanese string table and a
# language-neutral English one. The resource script is generated as
# <TARGET>_version.rc; with RC, that script is compiled instead and is expected
# to #include the generated one (one resource section per executable).
function(quevra_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;DESCRIPTION_JA;RC" "")
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(QUEVRA_INTERNAL_NAME ${name})
  set(QUEVRA_ORIGINAL_FILENAME ${name}${CMAKE_EXECUTABLE_SUFFIX})
  set(QUEVRA_FILE_DESCRIPTION ${arg_DESCRIPTION})
  set(QUEVRA_FILE_DESCRIPTION_JA ${arg_DESCRIPTION_JA})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${generated} @ONLY)

  set(script ${generated})
  if(arg_RC)
    set(script ${arg_RC})
    set_property(SOURCE ${arg_RC} APPEND PROPERTY OBJECT_DEPENDS ${generated})
  endif()
  # An object library of its own: the C++ warning and code-generation flags of
  # quevra_flags mean nothing to the resource compiler.
  add_library(${target}_resources OBJECT ${script})
  target_include_directories(${target}_resources PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${target} PRIVATE ${target}_resources)
endfunction()
