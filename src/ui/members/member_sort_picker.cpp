/*
 * Stores the chosen member order; the filter and search stay untouched.
 */
#include "ui/members/member_sort_picker.h"

#include "ui/app/root_update.h"

namespace tovren::ui::pickers {

void choose_member_sort(RootUpdate& u, MemberSort sort) { u.state.members.sort = sort; }

}  // namespace tovren::ui::pickers
