# Debian builds cpp-httplib as a shared library; the loopback services of the test support
# need it, after the support library on the link line.
find_library(ORLUNE_CPP_HTTPLIB cpp-httplib REQUIRED)
set(AREA_LIBRARIES OrluneTestSupport ${ORLUNE_CPP_HTTPLIB})
# The live take test plays into the one private sound server.
set(AREA_TEST_PROPERTIES RESOURCE_LOCK pulseaudio)
