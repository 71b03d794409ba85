set(FUZZ_LIBRARIES OrluneSpeech)
