# The runtime's tests need no helpers; linking OrluneCore alone keeps the extra plain and
# thread-sanitizer builds of this suite small.
set(AREA_LIBRARIES OrluneCore GTest::gmock)
