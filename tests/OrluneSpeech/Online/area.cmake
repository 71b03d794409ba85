# The live take test plays into the one private sound server.
set(AREA_TEST_PROPERTIES RESOURCE_LOCK pulseaudio)
