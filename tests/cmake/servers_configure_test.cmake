# cmake -DWORK_DIR=<dir> [-DGENERATOR=<generator>] -P tests/cmake/servers_configure_test.cmake
# A plain-HTTP server entry 1, 2 or 3 stops the project's own configure step, whatever the build
# type and with the development setting on too: each case configures the project in a child CMake
# that must fail, and fail for that entry.
cmake_minimum_required(VERSION 3.22)
get_filename_component(ROOT "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
if(NOT WORK_DIR)
  message(FATAL_ERROR "pass -DWORK_DIR=...")
endif()
set(generator_args "")
if(GENERATOR)
  set(generator_args -G "${GENERATOR}")
endif()

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

set(plain "http://velmora.example.com/")
# The development configuration's settings (scripts/platform-env.sh).
set(dev_args -DVELMORA_SERVER_4=http://127.0.0.1:5000/ -DVELMORA_ALLOW_DEV_SERVERS=ON
             -DVELMORA_EXTENSION_EVENTS=ON)
file(REMOVE_RECURSE "${WORK_DIR}")
set(dir_number 0)
foreach(type Debug Release RelWithDebInfo MinSizeRel "")
  # One build folder per build type, so the compilers are looked for once per type; every case
  # passes every server entry and setting it depends on.
  math(EXPR dir_number "${dir_number} + 1")
  set(build "${WORK_DIR}/build-${dir_number}")
  foreach(dev OFF ON)
    foreach(entry 1 2 3)
      set(server_args "")
      foreach(i 1 2 3)
        if(i EQUAL entry)
          list(APPEND server_args "-DVELMORA_SERVER_${i}=${plain}")
        else()
          list(APPEND server_args "-DVELMORA_SERVER_${i}=https://s${i}.velmora.example.com/")
        endif()
      endforeach()
      if(dev)
        list(APPEND server_args ${dev_args})
      else()
        list(APPEND server_args -DVELMORA_SERVER_4=https://s4.velmora.example.com/
             -DVELMORA_ALLOW_DEV_SERVERS=OFF)
      endif()
      execute_process(COMMAND "${CMAKE_COMMAND}" -S "${ROOT}" -B "${build}" ${generator_args}
                              "-DCMAKE_BUILD_TYPE=${type}" ${server_args}
                      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
      set(what "entry ${entry} plain HTTP, build type '${type}', development setting ${dev}")
      if(rc EQUAL 0)
        fail("${what}: the configure step succeeded")
      elseif(NOT err MATCHES "VELMORA_SERVER_${entry} must be an https:// URL ending in '/':")
        fail("${what}: failed for another reason:\n${err}")
      elseif(NOT err MATCHES "'${plain}'")
        fail("${what}: the error does not quote the entry:\n${err}")
      endif()
    endforeach()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} failure(s)")
endif()
message(STATUS "plain-HTTP entries 1-3 stop the configure step in every case")
