# Debian's hardening for the release builds and the package: varnholt_harden(TARGET) puts the
# flags on an interface target, so only the project's own targets take them.
#
# Where dpkg-buildflags is installed its CFLAGS, CXXFLAGS, CPPFLAGS and LDFLAGS are taken as
# they are: the build follows the release's defaults and a maintainer's DEB_BUILD_MAINT_OPTIONS
# and DEB_<FLAGS>_APPEND. Without it the same protections (Debian 12's defaults) are set by hand.
# Immediate binding is added either way; Debian 12 leaves it to the package.
function(varnholt_harden target)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    foreach(name CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
      # Run from the source folder: the file prefix map among the flags names that folder.
      execute_process(COMMAND ${DPKG_BUILDFLAGS} --get ${name}
                      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                      OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${status})")
      endif()
      separate_arguments(${name} UNIX_COMMAND "${value}")
    endforeach()
    string(JOIN " " shown ${CPPFLAGS} ${CXXFLAGS} ${LDFLAGS})
    message(STATUS "Hardening from dpkg-buildflags: ${shown}")
  else()
    set(CFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
    set(CXXFLAGS ${CFLAGS})
    set(CPPFLAGS -D_FORTIFY_SOURCE=2)
    set(LDFLAGS -Wl,-z,relro)
    message(STATUS "Hardening set by hand (no dpkg-buildflags)")
  endif()
  target_compile_options(${target} INTERFACE
    $<$<COMPILE_LANGUAGE:C>:${CFLAGS}> $<$<COMPILE_LANGUAGE:CXX>:${CXXFLAGS}> ${CPPFLAGS})
  target_link_options(${target} INTERFACE ${LDFLAGS} LINKER:-z,now)
endfunction()
