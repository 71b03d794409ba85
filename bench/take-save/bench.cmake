# The take goes through the application's root model into its History pane.
set(BENCH_NEEDS_UI ON)
set(BENCH_LIBRARIES orlune-vesk-shell)
