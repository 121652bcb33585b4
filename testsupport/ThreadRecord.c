/* Preloaded into each test process of the plain stage (scripts/test-process):
 * the first thread a test starts writes "<binary> <gtest filter>" to the file
 * $QS_THREAD_RECORD, so that the sanitizer stage knows which tests start
 * threads.
 *
 * Which processes record: the one whose pid is $QS_THREAD_RECORD_PID (the
 * programs a test starts inherit the preload, and are no test), its forks
 * that do not exec (a death test's child of the "fast" style), and a death
 * test's child of the "threadsafe" style, which re-executes the binary with
 * --gtest_internal_run_death_test and, last, --gtest_filter=<its test>.
 *
 * A write that fails (no descriptor left, a file-size limit) is tried again
 * on the next thread the process starts. The write never ends the process:
 * SIGXFSZ is held back around it and taken when the write raised it.
 * No allocation here: some tests make every allocation fail in turn. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

typedef int (*create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

enum { NOT_RECORDED, WRITING, RECORDED };

static int state;
static int eligible;
static create_fn next;
static char line[8192];
static size_t line_size;

static void append(const char* text, size_t n)
{
  if (n > sizeof line - line_size)
    n = sizeof line - line_size;
  memcpy(line + line_size, text, n);
  line_size += n;
}

/* A fork's child that was writing when the parent forked writes nothing:
 * it may write itself. */
static void after_fork_in_child(void)
{
  int writing = WRITING;
  __atomic_compare_exchange_n(&state, &writing, NOT_RECORDED, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}

/* Whether this process records, and its line: the command line is read
 * once, before any test can use up the descriptors. */
static void prepare(void)
{
  static int prepared;
  const char* pid = getenv("QS_THREAD_RECORD_PID");
  if (__atomic_exchange_n(&prepared, 1, __ATOMIC_ACQ_REL) || !getenv("QS_THREAD_RECORD") || !pid)
    return;
  static char exe[4096], args[65536];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0)
    return;
  exe[n] = 0;
  int fd = open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  ssize_t got = 0, r;
  while (got < (ssize_t)sizeof args - 1 && (r = read(fd, args + got, sizeof args - 1 - got)) > 0)
    got += r;
  close(fd);
  args[got] = 0;
  const char* filter = "*";
  int death_child = 0;
  static const char key[] = "--gtest_filter=", child[] = "--gtest_internal_run_death_test=";
  /* gtest takes the last filter: a death test's child gets its own after the parent's. */
  for (ssize_t i = 0; i < got; i += (ssize_t)strlen(args + i) + 1) {
    if (strncmp(args + i, key, sizeof key - 1) == 0)
      filter = args + i + sizeof key - 1;
    else if (strncmp(args + i, child, sizeof child - 1) == 0)
      death_child = 1;
  }
  if (atol(pid) != (long)getpid() && !death_child)
    return;
  const char* base = strrchr(exe, '/');
  base = base ? base + 1 : exe;
  append(base, strlen(base));
  append(" ", 1);
  append(filter, strlen(filter));
  append("\n", 1);
  if (line[line_size - 1] != '\n')
    return;
  pthread_atfork(NULL, NULL, after_fork_in_child);
  __atomic_store_n(&eligible, 1, __ATOMIC_RELEASE);
}

__attribute__((constructor)) static void find_next(void)
{
  __atomic_store_n(&next, (create_fn)dlsym(RTLD_NEXT, "pthread_create"), __ATOMIC_RELEASE);
  prepare();
}

/* Whether the line went to the record whole. */
static int write_line(void)
{
  const char* file = getenv("QS_THREAD_RECORD");
  if (!file)
    return 0;
  int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return 0;
  /* Under a file-size limit the line waits for a later thread rather than
   * go in half. */
  struct rlimit limit;
  struct stat st;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      (fstat(fd, &st) != 0 || (rlim_t)st.st_size + line_size > limit.rlim_cur)) {
    close(fd);
    return 0;
  }
  sigset_t xfsz, old, pending;
  sigemptyset(&xfsz);
  sigaddset(&xfsz, SIGXFSZ);
  pthread_sigmask(SIG_BLOCK, &xfsz, &old);
  sigpending(&pending);
  int was_pending = sigismember(&pending, SIGXFSZ);
  /* One write with O_APPEND: lines of processes running side by side stay whole. */
  ssize_t written = write(fd, line, line_size);
  int saved = errno;
  if (!was_pending && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ)) {
    struct timespec now = {0, 0};
    sigtimedwait(&xfsz, NULL, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, NULL);
  close(fd);
  errno = saved;
  return written == (ssize_t)line_size;
}

static void record(void)
{
  int expected = NOT_RECORDED;
  if (!__atomic_load_n(&eligible, __ATOMIC_ACQUIRE) ||
      !__atomic_compare_exchange_n(&state, &expected, WRITING, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return;
  int saved = errno;
  __atomic_store_n(&state, write_line() ? RECORDED : NOT_RECORDED, __ATOMIC_RELEASE);
  errno = saved;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
  /* A library's constructor may start a thread before ours has run. */
  if (!__atomic_load_n(&next, __ATOMIC_ACQUIRE))
    find_next();
  record();
  return __atomic_load_n(&next, __ATOMIC_ACQUIRE)(thread, attr, start, arg);
}
