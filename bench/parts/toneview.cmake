# ---- Repaint of the tone view: keyboard and staves, each bare, with carpet and
# with profile; a scroll with the carpet image cache ----------------------------
if(benchmark_FOUND)
  qs_benchmark(bench_toneview qs_views_spectrum_draw)
endif()
