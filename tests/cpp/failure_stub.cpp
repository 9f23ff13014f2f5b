#include <stdexcept>

#include "failure.h"

// Outside R a failure is a plain runtime_error carrying the library's message.
namespace qtm_detail {
void fail(const std::string& message) {
  throw std::runtime_error(message);
}
}  // namespace qtm_detail
