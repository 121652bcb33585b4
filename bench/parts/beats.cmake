# Bar-line tracking and the beat list.
if(benchmark_FOUND)
  qs_benchmark(bench_beats qs_analysis)
endif()
