/*
 * Arms one handler at a time; its next allocation_point call disarms the hook, then throws
 * std::bad_alloc, once only.
 */
#include "tarnel/watch/allocation_point.h"

#include <new>

namespace tarnel::watch {
namespace {

Handler g_failing = Handler::None;

}  // namespace

void fail_first_run(Handler handler) { g_failing = handler; }

void allocation_point(Handler handler) {
  if (handler != g_failing || handler == Handler::None) return;
  g_failing = Handler::None;
  throw std::bad_alloc();
}

}  // namespace tarnel::watch
