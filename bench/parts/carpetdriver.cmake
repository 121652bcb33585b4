# ---- The spectrum view's carpet driver beside the core's carpet workers ---------
if(benchmark_FOUND)
  qs_benchmark(bench_carpet_driver qs_views_spectrum_model qs_recognition)
endif()
