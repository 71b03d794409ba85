set(FUZZ_LIBRARIES OrluneModels)
