# The checker is a script; the test needs nothing above the test helpers.
set(AREA_LIBRARIES OrluneTestSupport)
