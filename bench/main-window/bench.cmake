# The main window and its History pane are the application's own widgets.
set(BENCH_NEEDS_UI ON)
set(BENCH_LIBRARIES orlune-vesk-shell)
