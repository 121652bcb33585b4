# ---- The spectrum view's playback: one play tick per sound mode, and wave pools
# from the spectrum -------------------------------------------------------------
if(benchmark_FOUND)
  qs_benchmark(bench_playback qs_views_spectrum_model qs_recognition)
endif()
