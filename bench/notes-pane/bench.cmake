# The notes pane is part of the application's shell library.
set(BENCH_NEEDS_UI ON)
cmake_language(DEFER CALL target_link_libraries bench-notes-pane PRIVATE orlune-vesk-shell)
