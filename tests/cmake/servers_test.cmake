# cmake -P tests/cmake/servers_test.cmake: the server list's configure-time rules.
cmake_minimum_required(VERSION 3.22)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/VelmoraServers.cmake)

set(failures 0)
macro(expect_eq what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}: got '${actual}', expected '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# Sets `out` to 1 when the value is non-empty, else 0.
macro(as_flag out value)
  if("${value}" STREQUAL "")
    set(${out} 0)
  else()
    set(${out} 1)
  endif()
endmacro()

# A build nobody configured: four https entries under the reserved .invalid name, none of them
# answerable by a program on the candidate's Mac.
list(LENGTH VELMORA_SERVER_DEFAULTS n)
expect_eq("number of defaults" "${n}" "4")
foreach(url IN LISTS VELMORA_SERVER_DEFAULTS)
  if(NOT url MATCHES "^https://[a-z.-]+\\.invalid/$")
    message(SEND_ERROR "default '${url}' is not an https .invalid name")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
velmora_dev_server_entries(dev ${VELMORA_SERVER_DEFAULTS})
expect_eq("development entries among the defaults" "${dev}" "")

# url | a development entry (1) or not (0)
set(cases
    "http://127.0.0.1:5000/|1"
    "https://127.0.0.1:5000/|1"
    "https://127.1.2.3/|1"
    "https://LOCALHOST/|1"
    "https://localhost.:8443/|1"
    "https://app.localhost/|1"
    "https://[::1]:5000/|1"
    "https://[0:0:0:0:0:0:0:1]/|1"
    "https://[::ffff:127.0.0.1]/|1"
    "https://0.0.0.0/|1"
    "https://user@127.0.0.1/|1"
    "http://velmora.example.com/|1"
    "HTTP://velmora.example.com/|1"
    "https://velmora.example.com/|0"
    "HTTPS://Velmora.Example.com/api/|0"
    "https://127.velmora.example.com/|0"
    "https://[2001:db8::1]/|0"
    "https://localhost.velmora.example.com/|0"
    "https://10.0.0.5/|0")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 url)
  list(GET parts 1 want)
  velmora_dev_server_entries(dev "${url}")
  as_flag(got "${dev}")
  expect_eq("development entry? ${url}" "${got}" "${want}")
endforeach()

# The warning: a Release or MinSizeRel build with a development entry, unless allowed.
set(dev_list "https://a.example/" "https://b.example/" "https://c.example/"
             "http://127.0.0.1:5000/")
set(clean_list "https://a.example/" "https://b.example/" "https://c.example/"
               "https://d.example/")
# build type | allow | list | warns (1) or not (0)
foreach(c "Release|OFF|dev_list|1" "MinSizeRel|OFF|dev_list|1" "Release|ON|dev_list|0"
          "RelWithDebInfo|OFF|dev_list|0" "Debug|OFF|dev_list|0" "|OFF|dev_list|0"
          "Release|OFF|clean_list|0")
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 type)
  list(GET parts 1 allow)
  list(GET parts 2 list_name)
  list(GET parts 3 want)
  velmora_dev_server_warning(text "${type}" "${allow}" ${${list_name}})
  as_flag(got "${text}")
  expect_eq("warning for '${c}'" "${got}" "${want}")
  if(text AND NOT text MATCHES "http://127\\.0\\.0\\.1:5000/.*VELMORA_ALLOW_DEV_SERVERS")
    message(SEND_ERROR "the warning names neither the entry nor the way out: ${text}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Pins: a Release build without any warns, unless allowed; with pins it is quiet.
set(pin "sha256//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=")
# build type | allow | pins | warns (1) or not (0)
foreach(c "Release|OFF||1" "MinSizeRel|OFF||1" "Release|ON||0" "Debug|OFF||0"
          "Release|OFF|${pin}|0")
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 type)
  list(GET parts 1 allow)
  list(LENGTH parts n)
  set(pins "")
  if(n GREATER 3)
    list(GET parts 2 pins)
    list(GET parts 3 want)
  else()
    list(GET parts 2 want)
  endif()
  velmora_pin_warning(text "${type}" "${allow}" "${pins}")
  as_flag(got "${text}")
  expect_eq("pin warning for '${c}'" "${got}" "${want}")
  if(text AND NOT text MATCHES "VELMORA_SERVER_PINS.*VELMORA_ALLOW_DEV_SERVERS")
    message(SEND_ERROR "the pin warning names neither the setting nor the way out: ${text}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
# Well-formed pin lists pass the check (one that does not would stop this script); a malformed
# entry stops the configure step, checked in a child CMake.
velmora_check_pins("")
velmora_check_pins("${pin};sha256//YhKJKSzoTt2b5FP18fvpHo7fJYqQCjAa3HWY3tvRMwE=")
foreach(bad "sha256//short=" "${pin},${pin}" "md5//47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="
            "${pin};/etc/server-key.der")
  set(child "${CMAKE_CURRENT_BINARY_DIR}/velmora-bad-pin-check.cmake")
  file(WRITE "${child}" "include(\"${CMAKE_CURRENT_LIST_DIR}/../../cmake/VelmoraServers.cmake\")\n"
                        "velmora_check_pins(\"${bad}\")\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -P "${child}" RESULT_VARIABLE rc
                  OUTPUT_QUIET ERROR_VARIABLE err)
  file(REMOVE "${child}")
  if(rc EQUAL 0 OR NOT err MATCHES "VELMORA_SERVER_PINS")
    message(SEND_ERROR "the malformed pin list '${bad}' passed the check: ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failure(s)")
endif()
message(STATUS "server list rules: all cases hold")
