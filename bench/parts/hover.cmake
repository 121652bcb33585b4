# ---- The spectrum view's hover: what lies under the pointer ---------------------
if(benchmark_FOUND)
  qs_benchmark(bench_hover qs_views_spectrum_model)
endif()
