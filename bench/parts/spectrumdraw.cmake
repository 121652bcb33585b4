# ---- Repaint of the spectrum view: its painters on a full-HD buffer ------------
if(benchmark_FOUND)
  qs_benchmark(bench_spectrumdraw qs_views_spectrum_draw)
endif()
