# Finishes a macOS app bundle: cmake -DBUNDLE=<X.app> [-DMACDEPLOYQT=<path>] [-DMACDEPLOYQT_ARGS=...]
#   [-DCODESIGN=<path>] [-DIDENTITY=-|<identity>] [-DHARDENED=ON|OFF] [-DENTITLEMENTS=<plist>]
#   -P VelmoraMacFinish.cmake
# Runs from velmora_macos_bundle's post-build step (sign only) and install step (deploy, then sign).
# Signing comes last: macdeployqt rewrites load commands, which breaks any earlier signature.
cmake_minimum_required(VERSION 3.22)

if(NOT IS_DIRECTORY "${BUNDLE}")
  message(FATAL_ERROR "no app bundle at '${BUNDLE}'")
endif()

if(MACDEPLOYQT)
  separate_arguments(extra UNIX_COMMAND "${MACDEPLOYQT_ARGS}")
  execute_process(COMMAND "${MACDEPLOYQT}" "${BUNDLE}" -always-overwrite ${extra}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out COMMAND_ERROR_IS_FATAL ANY)
  message(STATUS "macdeployqt: ${out}")
  # macdeployqt reports a library it could not copy as "ERROR:" yet exits 0; the bundle then still
  # points into the build machine's Homebrew, which the CI's load-path check catches.
  if(out MATCHES "ERROR:")
    message(WARNING "macdeployqt reported errors; check the bundle's load paths (otool -L)")
  endif()
endif()

if(NOT CODESIGN)
  message(WARNING "codesign not found: '${BUNDLE}' stays unsigned")
  return()
endif()
if(NOT IDENTITY)
  set(IDENTITY "-")
endif()
set(args --force --deep --sign "${IDENTITY}")
if(HARDENED)
  list(APPEND args --options runtime)
endif()
if(ENTITLEMENTS)
  list(APPEND args --entitlements "${ENTITLEMENTS}")
endif()
# A secure timestamp is what notarisation checks; an ad hoc signature cannot carry one.
if(NOT IDENTITY STREQUAL "-")
  list(APPEND args --timestamp)
endif()
execute_process(COMMAND "${CODESIGN}" ${args} "${BUNDLE}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${CODESIGN}" --verify --deep --strict "${BUNDLE}" COMMAND_ERROR_IS_FATAL ANY)
