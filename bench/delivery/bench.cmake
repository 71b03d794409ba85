# Reads the GTK and Qt 6 targets' fields back over the accessibility bus.
set(BENCH_NEEDS_UI ON)
set(BENCH_LIBRARIES orlune::atspi)
