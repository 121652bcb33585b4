# ---- Compressed spectrum storage: size, speed and loss on rendered piano ------
if(benchmark_FOUND)
  qs_benchmark(bench_compress qs_documents)
endif()
