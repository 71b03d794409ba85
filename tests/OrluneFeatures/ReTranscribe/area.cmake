# The online re-transcriptions talk to the loopback transcription service of the test support, which needs
# cpp-httplib (a shared library in Debian) after the support library on the link line.
find_library(ORLUNE_CPP_HTTPLIB cpp-httplib REQUIRED)
set(AREA_LIBRARIES OrluneTestSupport ${ORLUNE_CPP_HTTPLIB})
