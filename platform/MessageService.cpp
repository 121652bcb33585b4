/*
 * Routes message boxes to one replaceable service: AfxMessageBox asks messageService, which uses
 * the installed pointer or, when it is null, the static stderr service. Nobody takes ownership of
 * an installed service, so it must outlive its use, and nested scopes must end in reverse order.
 */
#include "platform/MessageService.h"

#include <atomic>
#include <cstdio>

namespace {
StderrMessageService g_stderrService;
std::atomic<IMessageService*> g_messageService{nullptr};
}  // namespace

int defaultAnswer(unsigned style) {
  const unsigned def = (style & MB_DEFMASK) >> 8;
  // Rows follow the MB_ type values, columns the default button; short rows repeat their last
  // button. MB_YESNO | MB_DEFBUTTON2 is 0x104: type 4, def 1, so IDNO. An unknown type counts as
  // MB_OK, a def above 2 as the first button.
  static const int buttons[6][3] = {{IDOK, IDOK, IDOK},          {IDOK, IDCANCEL, IDCANCEL},
                                    {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                    {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL}};
  const unsigned type = style & MB_TYPEMASK;
  return buttons[type < 6 ? type : 0][def < 3 ? def : 0];
}

int StderrMessageService::messageBox(const std::string& text, unsigned style, unsigned) {
  std::fprintf(stderr, "%s\n", text.c_str());
  return defaultAnswer(style);
}

void ScriptedMessageService::answer(int id) {
  std::lock_guard lock(m_mutex);
  m_answers.push_back(id);
}

int ScriptedMessageService::messageBox(const std::string& text, unsigned style,
                                       unsigned helpContext) {
  std::lock_guard lock(m_mutex);
  // Recorded ahead of the answer, so boxes that get the default button are listed as well.
  m_shown.push_back({text, style, helpContext});
  if (m_answers.empty()) return defaultAnswer(style);
  const int id = m_answers.front();
  m_answers.pop_front();
  return id;
}

std::vector<ScriptedMessageService::Shown> ScriptedMessageService::shown() const {
  std::lock_guard lock(m_mutex);
  return m_shown;
}

void ScriptedMessageService::clear() {
  std::lock_guard lock(m_mutex);
  m_shown.clear();
  m_answers.clear();
}

IMessageService& messageService() {
  IMessageService* s = g_messageService.load();
  return s ? *s : g_stderrService;
}

void setMessageService(IMessageService* service) { g_messageService.store(service); }

ScopedMessageService::ScopedMessageService(IMessageService& s) : m_previous(g_messageService.load()) {
  setMessageService(&s);
}

ScopedMessageService::~ScopedMessageService() { setMessageService(m_previous); }

int AfxMessageBox(const std::string& text, unsigned style, unsigned helpContext) {
  return messageService().messageBox(text, style, helpContext);
}
