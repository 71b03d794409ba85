# The loopback servers run on cpp-httplib, which Debian builds as a shared library with TLS:
# every file that includes its header must see the same TLS declarations.
find_library(ORLUNE_CPP_HTTPLIB cpp-httplib REQUIRED)
target_compile_definitions(${lib} PUBLIC CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(${lib} PUBLIC ${ORLUNE_CPP_HTTPLIB} OpenSSL::SSL)
