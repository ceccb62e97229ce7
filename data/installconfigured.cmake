# SPDX-License-Identifier: GPL-2.0-or-later
# Files that name installed paths (the D-Bus service file, the native host wrapper, the host
# manifest script) are filled in when they are installed, so that `cmake --install --prefix`
# and DESTDIR installs put the prefix they install into, not the one of the configure run.
#
#   ns_install_configured(TEMPLATE DESTINATION NAME [PROGRAM])
#
# In the template, @NS_PROGRAM@, @NS_SEND_PROGRAM@ and @NS_NATIVE_HOST@ become the installed
# netskimbler, netskimbler-send and native host wrapper.
include_guard(GLOBAL)
include(GNUInstallDirs)

# A GNUInstallDirs folder as install-time code: relative ones lie below the install prefix.
function(ns_install_dir_code var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "\${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

function(ns_install_configured template destination name)
  cmake_parse_arguments(A "PROGRAM" "" "" ${ARGN})
  get_filename_component(source "${template}" ABSOLUTE)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/installed/${name}")
  ns_install_dir_code(bin "${CMAKE_INSTALL_BINDIR}")
  ns_install_dir_code(libexec "${CMAKE_INSTALL_LIBEXECDIR}")
  ns_install_dir_code(dest "${destination}")
  set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(A_PROGRAM)
    list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  install(CODE "
    set(NS_PROGRAM \"${bin}/netskimbler\")
    set(NS_SEND_PROGRAM \"${bin}/netskimbler-send\")
    set(NS_NATIVE_HOST \"${libexec}/netskimbler/netskimbler-native-host\")
    configure_file(\"${source}\" \"${out}\" @ONLY)
    file(INSTALL \"${out}\" DESTINATION \"${dest}\" FILE_PERMISSIONS ${permissions})
  ")
endfunction()
