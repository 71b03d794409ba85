set(FUZZ_LIBRARIES OrluneCore)
