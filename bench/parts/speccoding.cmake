# ---- Frame-bin coding alone: level and phase codes of one FFT frame's bins ----
if(benchmark_FOUND)
  qs_benchmark(bench_speccoding)
endif()
