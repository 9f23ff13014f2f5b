#include "interrupt.h"

// Outside R nobody can interrupt; the polls are counted so that the tests can see where they are.
namespace qtm_detail {
unsigned long long interrupt_polls = 0;
void check_user_interrupt() {
  ++interrupt_polls;
}
}  // namespace qtm_detail
