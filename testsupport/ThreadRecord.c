/* Preloaded into each test process of the plain stage (scripts/test-process):
 * the first thread the process starts writes "<binary> <gtest filter>" to the
 * file $QS_THREAD_RECORD, so that the sanitizer stage knows which tests start
 * threads. Only the process whose pid is $QS_THREAD_RECORD_PID records: the
 * programs a test starts inherit the preload, and so do death tests' children.
 *
 * No allocation here: some tests make every allocation fail in turn. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

static int recorded;
static create_fn next;

__attribute__((constructor)) static void find_next(void)
{
  __atomic_store_n(&next, (create_fn)dlsym(RTLD_NEXT, "pthread_create"), __ATOMIC_RELEASE);
}

static void append(char* line, size_t* used, size_t size, const char* text, size_t n)
{
  if (n > size - *used)
    n = size - *used;
  memcpy(line + *used, text, n);
  *used += n;
}

static void record(void)
{
  const char* file = getenv("QS_THREAD_RECORD");
  const char* pid = getenv("QS_THREAD_RECORD_PID");
  if (!file || !pid || atol(pid) != (long)getpid())
    return;
  static char exe[4096], args[65536], line[8192];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0)
    return;
  exe[n] = 0;
  const char* base = strrchr(exe, '/');
  base = base ? base + 1 : exe;
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  ssize_t got = 0, r;
  while (got < (ssize_t)sizeof args - 1 && (r = read(fd, args + got, sizeof args - 1 - got)) > 0)
    got += r;
  close(fd);
  args[got < 0 ? 0 : got] = 0;
  const char* filter = "*";
  static const char key[] = "--gtest_filter=";
  for (ssize_t i = 0; i < got; i += (ssize_t)strlen(args + i) + 1)
    if (strncmp(args + i, key, sizeof key - 1) == 0)
      filter = args + i + sizeof key - 1;
  size_t used = 0;
  append(line, &used, sizeof line, base, strlen(base));
  append(line, &used, sizeof line, " ", 1);
  append(line, &used, sizeof line, filter, strlen(filter));
  append(line, &used, sizeof line, "\n", 1);
  fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  /* One write with O_APPEND: lines of processes running side by side stay whole. */
  ssize_t written = write(fd, line, used);
  (void)written;
  close(fd);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
  /* A library's constructor may start a thread before ours has run. */
  if (!__atomic_load_n(&next, __ATOMIC_ACQUIRE))
    find_next();
  if (!__atomic_exchange_n(&recorded, 1, __ATOMIC_ACQ_REL))
    record();
  return __atomic_load_n(&next, __ATOMIC_ACQUIRE)(thread, attr, start, arg);
}
