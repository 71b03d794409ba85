set(FUZZ_LIBRARIES OrluneData)
