/*
 * Keeps one list per thread, built on first use and shared by reference.
 */
#include "ui/members/whole_member_list.h"

namespace tovren::ui::members {

WholeMemberList& whole_member_list() {
  thread_local WholeMemberList list;
  return list;
}

}  // namespace tovren::ui::members
