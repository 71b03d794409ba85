# The library card list is painted by the Qt front end's delegate.
set(BENCH_NEEDS_UI ON)
