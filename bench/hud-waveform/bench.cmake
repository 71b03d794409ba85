# Draws the content components' waveform on the offscreen Qt platform.
set(BENCH_NEEDS_UI ON)
