# `cmake --graphviz=FILE`: the program's own targets and how they link, as the README lists them.
set(GRAPHVIZ_EXTERNAL_LIBS FALSE)
set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)
set(GRAPHVIZ_GENERATE_DEPENDERS FALSE)
set(GRAPHVIZ_IGNORE_TARGETS "^probe_" "^qav_test_support$" "_tests$" "^bench_" "^make_pictures$" "^fuzz_")
