#include "plugin/api/cancel.h"

#include "plugin/i18n/i18n.h"

namespace kt::api {

std::shared_ptr<CancelContext> CancelContext::Background() { return std::make_shared<CancelContext>(); }

std::shared_ptr<CancelContext> CancelContext::WithDeadline(Clock::time_point deadline) {
  auto c = std::make_shared<CancelContext>();
  c->deadline_ = deadline;
  return c;
}

std::shared_ptr<CancelContext> CancelContext::WithCancel() { return std::make_shared<CancelContext>(); }

std::optional<sdk::Error> CancelContext::Err() const {
  if (cancelled_) return sdk::Error(kt::i18n::T("context canceled"), "api.ContextCanceled");
  if (deadline_ && Clock::now() >= *deadline_)
    return sdk::Error(kt::i18n::T("context deadline exceeded"), "api.ContextDeadlineExceeded");
  return std::nullopt;
}

}  // namespace kt::api
