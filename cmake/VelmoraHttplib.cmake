# cpp-httplib as the target httplib_headers, with TLS, for the development server and the tests.
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(httplib_headers INTERFACE)
target_include_directories(httplib_headers SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_compile_definitions(httplib_headers INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
# Debian splits cpp-httplib into a declarations-only header and a compiled library; Homebrew's is
# header-only and has no library to link.
find_library(HTTPLIB_LIBRARY cpp-httplib)
if(HTTPLIB_LIBRARY)
  target_link_libraries(httplib_headers INTERFACE ${HTTPLIB_LIBRARY})
endif()
target_link_libraries(httplib_headers INTERFACE OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
if(APPLE)
  # Homebrew's header-only httplib loads root certificates from the keychain by default, which needs
  # Security.framework; our test servers and clients always name their trust store instead.
  target_compile_definitions(httplib_headers
                             INTERFACE CPPHTTPLIB_DISABLE_MACOSX_AUTOMATIC_ROOT_CERTIFICATES)
endif()
