# Public headers, reached by every user as <varnel/...>.
#
# Installed, they lie flat in include/varnel/ and the include path is include/ itself. In the build
# tree they are symbolic links in ${PROJECT_BINARY_DIR}/include/varnel/ to the sources: a program
# that adds this project as a subdirectory sees the same <varnel/...> names and never the source
# folders, where generic names (Types.h, Form.h) and the internal headers live. Links rather than
# copies: an edited header needs no reconfigure, an editor that follows an error lands in the
# source, and a header reached both by its source name and through a link is still one file for
# #pragma once (same inode). Where links cannot be made, a copy that reconfigures on change.
#
# The headers include one another as "Name.h", which resolves beside the including file: in the
# flat folder, both installed and in the build tree.

set(VARNEL_STAGED_INCLUDE_DIR "${PROJECT_BINARY_DIR}/include")

# varnel_public_headers(<target> <header>...): headers relative to the calling folder.
function(varnel_public_headers target)
  set(staged "${VARNEL_STAGED_INCLUDE_DIR}/varnel")
  file(MAKE_DIRECTORY "${staged}")
  set(sources "")
  foreach(header IN LISTS ARGN)
    get_filename_component(source "${header}" ABSOLUTE)
    get_filename_component(name "${header}" NAME)
    if(NOT EXISTS "${source}")
      message(FATAL_ERROR "varnel_public_headers(${target}): no header ${source}")
    endif()
    if(EXISTS "${staged}/${name}" OR IS_SYMLINK "${staged}/${name}")
      file(REAL_PATH "${staged}/${name}" present)
      file(REAL_PATH "${source}" wanted)
      if(NOT present STREQUAL wanted)
        file(REMOVE "${staged}/${name}")
      endif()
    endif()
    if(NOT EXISTS "${staged}/${name}")
      file(CREATE_LINK "${source}" "${staged}/${name}" RESULT linked SYMBOLIC)
      if(NOT linked EQUAL 0)
        configure_file("${source}" "${staged}/${name}" COPYONLY)
      endif()
    endif()
    list(APPEND sources "${source}")
  endforeach()
  target_include_directories(${target} INTERFACE
    "$<BUILD_INTERFACE:${VARNEL_STAGED_INCLUDE_DIR}>"
    "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
  set_property(GLOBAL APPEND PROPERTY VARNEL_PUBLIC_HEADERS ${sources})
endfunction()

# Removes from the build tree's folder what no longer is a public header (renamed, or made internal).
function(varnel_prune_staged_headers)
  get_property(sources GLOBAL PROPERTY VARNEL_PUBLIC_HEADERS)
  set(names "")
  foreach(source IN LISTS sources)
    get_filename_component(name "${source}" NAME)
    list(APPEND names "${name}")
  endforeach()
  file(GLOB staged LIST_DIRECTORIES false "${VARNEL_STAGED_INCLUDE_DIR}/varnel/*")
  foreach(entry IN LISTS staged)
    get_filename_component(name "${entry}" NAME)
    if(NOT name IN_LIST names)
      file(REMOVE "${entry}")
    endif()
  endforeach()
endfunction()

# varnel_library(<target> <export name> <header> <macro>): what every library of Varnel carries:
# the alias Varnel::<export name>, C++20 for its users, code fit for a shared library with only
# the marked API exported, and its export header (<header>, the mark <macro>) beside its public
# headers. A static build defines <macro>_STATIC for its users, so the mark is empty there.
function(varnel_library target name header macro)
  add_library(Varnel::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name} POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  target_compile_features(${target} PUBLIC cxx_std_20)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    target_compile_definitions(${target} PUBLIC ${macro}_STATIC)
  else()
    # Installed, each library finds the ones it links beside itself, wherever the prefix is.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
  set(VARNEL_EXPORT_LIBRARY ${name})
  set(VARNEL_EXPORT_MACRO ${macro})
  set(VARNEL_EXPORT_TARGET ${target})
  set(generated "${VARNEL_STAGED_INCLUDE_DIR}/varnel/${header}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/Export.h.in" "${generated}" @ONLY)
  target_include_directories(${target} PRIVATE "${VARNEL_STAGED_INCLUDE_DIR}/varnel")
  set_property(GLOBAL APPEND PROPERTY VARNEL_PUBLIC_HEADERS "${generated}")
endfunction()

# varnel_pkg_config(<target> <pc name> <description> <requires> [<private requires>]): a
# pkg-config file for an installed library, beside the CMake package. A static library lists what
# it links for its users, and the define that empties its export mark.
function(varnel_pkg_config target name description requires)
  set(VARNEL_PC_NAME ${name})
  set(VARNEL_PC_DESCRIPTION "${description}")
  set(VARNEL_PC_REQUIRES "${requires}")
  set(VARNEL_PC_REQUIRES_PRIVATE "${ARGV4}")
  set(VARNEL_PC_LIB ${target})
  set(VARNEL_PC_CFLAGS "")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    get_target_property(definitions ${target} INTERFACE_COMPILE_DEFINITIONS)
    foreach(definition IN LISTS definitions)
      string(APPEND VARNEL_PC_CFLAGS " -D${definition}")
    endforeach()
    # pkg-config --static is what takes Requires.private; a plain link of a static library needs
    # them too, so they are plain requirements here.
    set(VARNEL_PC_REQUIRES "${requires} ${ARGV4}")
    set(VARNEL_PC_REQUIRES_PRIVATE "")
  endif()
  # The prefix is the installed one, worked out from the file's own place at configure time.
  set(VARNEL_PC_PREFIX "\${pcfiledir}/../..")
  if(CMAKE_INSTALL_LIBDIR MATCHES "/")
    set(VARNEL_PC_PREFIX "\${pcfiledir}/../../..")
  endif()
  configure_file("${PROJECT_SOURCE_DIR}/cmake/varnel.pc.in" "${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
