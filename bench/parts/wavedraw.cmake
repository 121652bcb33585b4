# ---- The wave window's repaint: a 10-minute stereo pool at 1 and 1000
# samples per column --------------------------------------------------------------
if(benchmark_FOUND AND TARGET qs_views_wave_draw)
  qs_benchmark(bench_wave_draw qs_views_wave_draw Qt6::Gui)
endif()
