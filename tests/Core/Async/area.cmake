# The runtime needs nothing above OrluneCore; linking only it keeps the extra plain and
# thread-sanitizer builds of this suite small.
set(AREA_LIBRARIES OrluneCore GTest::gmock)
