#pragma once
// Every file descriptor of the process in use, for tests of what a program
// says when it cannot open one more file.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

// Every descriptor below a lowered limit taken, as a program that leaks
// them leaves it: opening a file fails with EMFILE until it ends.
class AllDescriptorsInUse {
 public:
  AllDescriptorsInUse() {
    if (getrlimit(RLIMIT_NOFILE, &m_before) != 0) return;
    rlimit low = m_before;
    low.rlim_cur = std::min<rlim_t>(m_before.rlim_cur, 256);
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) return;
    m_lowered = true;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) m_fds.push_back(fd);
    m_ready = errno == EMFILE;
  }
  ~AllDescriptorsInUse() {
    for (int fd : m_fds) ::close(fd);
    if (m_lowered) setrlimit(RLIMIT_NOFILE, &m_before);
  }
  AllDescriptorsInUse(const AllDescriptorsInUse&) = delete;
  AllDescriptorsInUse& operator=(const AllDescriptorsInUse&) = delete;
  bool ready() const { return m_ready; }

 private:
  rlimit m_before{};
  bool m_lowered = false, m_ready = false;
  std::vector<int> m_fds;
};
