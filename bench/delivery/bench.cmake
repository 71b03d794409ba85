# Reads the GTK and Qt 6 targets' fields back over the accessibility bus, and drives and reads
# the X server (XTest, window titles).
set(BENCH_NEEDS_UI ON)
set(BENCH_LIBRARIES orlune::atspi orlune::xcb)
