// What choosing an entry of the member panel's sort picker does to the root state.
#pragma once

#include "records/records.h"
#include "ui/pickers/option_menus.h"

namespace tovren::ui {
class RootUpdate;
}

namespace tovren::ui::pickers {

// The member panel's pickers: the rows are rebuilt for the new filter or order.
void choose_member_sort(RootUpdate& u, MemberSort sort);

}  // namespace tovren::ui::pickers
