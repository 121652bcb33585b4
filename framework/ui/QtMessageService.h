#pragma once
#include "framework/ui/BlockingCaller.h"
#include "platform/MessageService.h"

// Message boxes as QMessageBox over the active window. A call from another
// thread waits while the user-interface thread shows the box; the service is
// made on that thread. Buttons carry the object name "ctl" + their answer id
// (ctl6 for Yes) and German texts.
class QtMessageService : public IMessageService {
 public:
  int messageBox(const std::string& text, unsigned style, unsigned helpContext) override;

 private:
  CBlockingCaller m_caller;
};
