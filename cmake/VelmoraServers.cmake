# The servers the agent may talk to, in this order, and the checks made on them at configure time.
#
# All four entries belong to the deployment. Their defaults are reserved names that never resolve
# (RFC 2606 .invalid), so a build nobody configured cannot send a Token anywhere. The development
# configuration (scripts/run.sh, scripts/test.sh, the bench, the macOS CI) points entry 4 at the
# local development server with -DVELMORA_SERVER_4=http://127.0.0.1:5000/.
#
# A plain-HTTP or loopback entry in a build given to candidates would let any local program that
# listens there receive the Token and every event while the agent shows "Live": a Release build
# whose list holds one says so loudly, unless VELMORA_ALLOW_DEV_SERVERS is ON.
#
# The functions below run in script mode too (tests/cmake/servers_test.cmake).
include_guard(GLOBAL)

set(VELMORA_SERVER_DEFAULTS "https://velmora.invalid/" "https://velmora-app.invalid/"
                            "https://www.velmora.invalid/" "https://dev.velmora.invalid/")

# Sets `out_var` to the entries of ARGN that a candidate's own machine could answer: plain HTTP,
# or a loopback host (localhost, 127.0.0.0/8, ::1, 0.0.0.0), whatever the scheme.
function(velmora_dev_server_entries out_var)
  set(found "")
  foreach(url IN LISTS ARGN)
    string(TOLOWER "${url}" lower)
    # The host: after the scheme, before any user-info, port, path, query or fragment.
    string(REGEX REPLACE "^[a-z][a-z0-9+.-]*://" "" rest "${lower}")
    string(REGEX REPLACE "[/?#].*$" "" authority "${rest}")
    string(REGEX REPLACE "^.*@" "" hostport "${authority}")
    set(v6_loopback FALSE)
    if(hostport MATCHES "^\\[([^]]*)\\]")
      set(host "${CMAKE_MATCH_1}")
      if(host MATCHES "^(0*:)+0*1$" OR host MATCHES "^::ffff:127\\.")
        set(v6_loopback TRUE)
      endif()
    else()
      string(REGEX REPLACE ":[0-9]*$" "" host "${hostport}")
    endif()
    string(REGEX REPLACE "\\.$" "" host "${host}")
    if(NOT lower MATCHES "^https://" OR host STREQUAL "localhost" OR host MATCHES "\\.localhost$"
       OR host MATCHES "^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$" OR host STREQUAL "0.0.0.0"
       OR v6_loopback)
      list(APPEND found "${url}")
    endif()
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# FATAL_ERROR for an entry that is not an absolute http(s) URL ending in "/"; entries 1-3 must
# be https.
function(velmora_check_server_syntax index url)
  if(index LESS 4)
    set(pattern "^https://[^/]+(/.*)?/$")
    set(what "an https:// URL ending in '/'")
  else()
    set(pattern "^https?://[^/]+(/.*)?/$")
    set(what "an http:// or https:// URL ending in '/'")
  endif()
  if(NOT url MATCHES "${pattern}")
    message(FATAL_ERROR "VELMORA_SERVER_${index} must be ${what}: '${url}'")
  endif()
endfunction()

# The loud warning of a Release build (Release or MinSizeRel) whose list holds a development entry.
# `out_var` gets the warning's text, empty when there is none, so that tests can read it.
function(velmora_dev_server_warning out_var build_type allow)
  set(text "")
  velmora_dev_server_entries(dev ${ARGN})
  if(dev AND build_type MATCHES "^(Release|MinSizeRel)$" AND NOT allow)
    list(JOIN dev ", " listed)
    string(CONCAT text
        "This ${build_type} build's server list holds ${listed}: plain HTTP or a loopback "
        "address, which any program on the candidate's Mac can answer (it would receive the Token "
        "and every event while the agent shows \"Live\"). Do not give this build to candidates. "
        "Set VELMORA_SERVER_1..4 to the deployment's https servers, or "
        "-DVELMORA_ALLOW_DEV_SERVERS=ON for a development build.")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Public-key pins of the servers (VELMORA_SERVER_PINS): libcurl's form, "sha256//" and the base64
# of the SHA-256 of a server key's SubjectPublicKeyInfo, several joined by ';' (which is also a
# CMake list). FATAL_ERROR for an entry of another form; empty means no pinning.
function(velmora_check_pins pins)
  foreach(pin IN LISTS pins)
    if(NOT pin MATCHES "^sha256//[A-Za-z0-9+/]+=*$")
      message(FATAL_ERROR "VELMORA_SERVER_PINS entries must read sha256//BASE64 (the SHA-256 of "
                          "a server key's SubjectPublicKeyInfo, base64), joined by ';': '${pin}'")
    endif()
    string(LENGTH "${pin}" length)
    if(NOT length EQUAL 52)
      message(FATAL_ERROR "VELMORA_SERVER_PINS entry '${pin}' is not a SHA-256 digest in base64 "
                          "(44 characters after sha256//)")
    endif()
  endforeach()
endfunction()

# The warning of a Release build (Release or MinSizeRel) without pins: the agent then trusts every
# certificate authority of the system's store, and the candidate, as the Mac's administrator, can
# add one of their own and read and rewrite every request. `out_var` gets the text, or empty.
function(velmora_pin_warning out_var build_type allow pins)
  set(text "")
  if("${pins}" STREQUAL "" AND build_type MATCHES "^(Release|MinSizeRel)$" AND NOT allow)
    string(CONCAT text
        "This ${build_type} build pins no server key (VELMORA_SERVER_PINS is empty): it trusts "
        "any certificate from the system's trust store, which belongs to the candidate, so a "
        "filter with a certificate from a CA they added can read the Token and rewrite every "
        "event. Set -DVELMORA_SERVER_PINS=\"sha256//...;sha256//...\" (README: Pinning the "
        "service's key), or -DVELMORA_ALLOW_DEV_SERVERS=ON for a development build.")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()
