#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Message boxes. The program installs a Qt implementation; without one,
// texts go to stderr and the default button answers. Tests script answers.

enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_DEFMASK = 0xF00,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

class IMessageService {
 public:
  virtual ~IMessageService() = default;
  // Text in UTF-8; returns the ID of the chosen button. May be called from
  // any thread.
  virtual int messageBox(const std::string& text, unsigned style, unsigned helpContext) = 0;
};

// The button a box of this style answers when nobody chooses.
int defaultAnswer(unsigned style);

// Writes to stderr and answers the default button.
class StderrMessageService : public IMessageService {
 public:
  int messageBox(const std::string& text, unsigned style, unsigned helpContext) override;
};

// Shows nothing and answers the default button: for fuzzing, where
// refusals come by the million and nobody reads them.
class QuietMessageService : public IMessageService {
 public:
  int messageBox(const std::string&, unsigned style, unsigned) override { return defaultAnswer(style); }
};

// For tests: records every box and answers from a queue (default button when
// the queue is empty).
class ScriptedMessageService : public IMessageService {
 public:
  struct Shown {
    std::string text;
    unsigned style;
    unsigned helpContext;
  };
  void answer(int id);
  int messageBox(const std::string& text, unsigned style, unsigned helpContext) override;
  std::vector<Shown> shown() const;
  void clear();

 private:
  mutable std::mutex m_mutex;
  std::deque<int> m_answers;
  std::vector<Shown> m_shown;
};

// The service in use; null restores the stderr service.
IMessageService& messageService();
void setMessageService(IMessageService* service);

// Installs a service for a scope and restores the previous one.
class ScopedMessageService {
 public:
  explicit ScopedMessageService(IMessageService& s);
  ~ScopedMessageService();
  ScopedMessageService(const ScopedMessageService&) = delete;
  ScopedMessageService& operator=(const ScopedMessageService&) = delete;

 private:
  IMessageService* m_previous;
};

int AfxMessageBox(const std::string& text, unsigned style = MB_OK, unsigned helpContext = 0);
