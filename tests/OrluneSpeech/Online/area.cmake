#Debian builds cpp - httplib as a shared library; the loopback services need it.
find_library(ORLUNE_CPP_HTTPLIB cpp - httplib REQUIRED)
    target_link_libraries(${exe} PRIVATE ${ORLUNE_CPP_HTTPLIB})
#The live take test plays into the one private sound server.
        set(AREA_TEST_PROPERTIES RESOURCE_LOCK pulseaudio)
