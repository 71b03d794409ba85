# The kit-asset step is a script; the test needs only the file and process helpers, and a fake
# npm of its own (nothing is fetched).
set(AREA_LIBRARIES OrluneTestFiles OrluneTestProcess)
