/* Preloaded by scripts/memcheck into the test process under valgrind.
 * Valgrind takes RDTSCP for an illegal instruction where the processor does
 * not announce it (as the virtual machines here do not), yet libhwy, which
 * FFmpeg loads through libjxl, runs it in its constructor to measure its
 * timer. This stands in for that function; no test times with it. */
unsigned long long _ZN3hwy8platform15TimerResolutionEv(void);

unsigned long long _ZN3hwy8platform15TimerResolutionEv(void)
{
  return 1;
}
