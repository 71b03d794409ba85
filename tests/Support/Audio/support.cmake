set(SUPPORT_MODULE OrluneSpeech)
