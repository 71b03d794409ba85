# The model with the real player: these tests use the one private sound server.
set(AREA_TEST_PROPERTIES RESOURCE_LOCK pulseaudio)
