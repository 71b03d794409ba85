# Debian builds cpp-httplib as a shared library; the loopback model host needs it.
find_library(ORLUNE_CPP_HTTPLIB cpp-httplib REQUIRED)
target_link_libraries(${exe} PRIVATE ${ORLUNE_CPP_HTTPLIB})
