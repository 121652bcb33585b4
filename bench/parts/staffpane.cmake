# ---- Repaint of the staff-notation pane: notes, chords and carpet colours ------
if(benchmark_FOUND)
  qs_benchmark(bench_staffpane qs_views)
endif()
