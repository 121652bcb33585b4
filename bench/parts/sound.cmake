# ---- Sound output: the synthesiser's block time against the block's duration
# and the wave-pool player's mixing throughput ------------------------------------
if(benchmark_FOUND)
  # The overtone structures of the additive mode come from the recognition library.
  qs_benchmark(bench_sound qs_recognition)
endif()
