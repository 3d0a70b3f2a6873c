# The engine's path drawing into a 600 dpi page bitmap.
krt_add_bench(NAME bench_engpath SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench/engpath_bench.cpp LIBS platform)
