set(FUZZ_LIBRARIES OrluneCleanup)
