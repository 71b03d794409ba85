# The checker is a script; the test needs only the file and process helpers.
set(AREA_LIBRARIES OrluneTestFiles OrluneTestProcess)
