/*
 * Stores the picked member order in the root state, changing nothing else.
 */
#include "ui/pickers/picker_handlers.h"

#include "ui/app/root_update.h"

namespace tovren::ui::pickers {

void choose_member_sort(RootUpdate& u, MemberSort sort) { u.state.members.sort = sort; }

}  // namespace tovren::ui::pickers
